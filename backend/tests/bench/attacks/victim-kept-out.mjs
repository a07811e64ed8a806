// A victim signing in with the right password twice a second while an attacker guesses as fast as it is answered,
// each scenario with a victim account of its own: how many of the victim's sign-ins got in.
import { randomUUID } from 'node:crypto';
import { loopbackCaller } from './loopback_caller.mjs';

const password = 'victim-password-1';
const madeUp = () => ({ origin: `https://g${randomUUID()}.example` });

// `victim` is the victim's caller; `before`: it signed in rightly from there earlier (the victim is known there);
// `after`: the victim starts once the attacker has guessed that often; `least`: the attacker guesses at least that
// often, however long it takes.
const scenarios = [
  { name: 'at the account, from another caller', attacker: () => ({ origin: 'https://guesser.example' }), at: 'victim' },
  { name: 'at unknown addresses, from the victim\'s caller', attacker: () => ({}), at: 'unknown', least: 520 },
  { name: 'at the account, a made-up caller each; victim known', attacker: madeUp, at: 'victim', victim: { origin: 'app://bench' }, before: true, after: 120 },
  { name: 'at the account, a made-up caller each; victim new', attacker: madeUp, at: 'victim', victim: { origin: 'app://bench' }, after: 120 },
  { name: 'at the account, as the victim\'s own caller', attacker: () => ({}), at: 'victim' },
];

async function account(url, anonKey) {
  const email = `victim-${randomUUID().slice(0, 8)}@example.test`;
  const res = await fetch(`${url}/auth/v1/signup`, {
    method: 'POST', headers: { apikey: anonKey, 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password }),
  });
  if (!res.ok) throw new Error(`victim sign-up: ${res.status} ${await res.text()}`);
  return email;
}

async function scenario(url, anonKey, victimEmail, s, seconds, loops) {
  const victim = loopbackCaller(url, { anonKey, ...s.victim });
  const before = s.before ? await victim.signIn(victimEmail, password) : undefined;
  let stopped = false;
  let guesses = 0;
  let heldUp = 0;
  const attack = Array.from({ length: loops }, async () => {
    while (!stopped) {
      const attacker = loopbackCaller(url, { anonKey, ...s.attacker() });
      const email = () => (s.at === 'victim' ? victimEmail : `nobody-${randomUUID()}@example.test`);
      // A made-up caller guesses once; any other keeps its connection.
      do {
        const status = await attacker.signIn(email(), 'wrong-guess-1');
        guesses++;
        if (status === 429) heldUp++;
      } while (!stopped && s.attacker !== madeUp);
      attacker.close();
    }
  });
  while (guesses < (s.after ?? 0)) await new Promise((r) => setTimeout(r, 20));
  let tries = 0;
  let inside = 0;
  const started = performance.now();
  while (performance.now() - started < seconds * 1000 || (guesses < (s.least ?? 0) && performance.now() - started < 120_000)) {
    const next = performance.now() + 500;
    tries++;
    if ((await victim.signIn(victimEmail, password)) === 200) inside++;
    await new Promise((r) => setTimeout(r, Math.max(0, next - performance.now())));
  }
  stopped = true;
  await Promise.all(attack);
  victim.close();
  return { tries, inside, guesses, heldUp, before, seconds: (performance.now() - started) / 1000 };
}

export async function victimKeptOut({ url, env, seconds, loops = 4 }) {
  const anonKey = env.BACKEND_ANON_KEY;
  const victims = [];
  for (const _ of scenarios) victims.push(await account(url, anonKey));
  console.log(`victim kept out: the victim signing in every 500 ms beside ${loops} guessing loops, ${seconds} s or more each`);
  for (const [i, s] of scenarios.entries()) {
    const r = await scenario(url, anonKey, victims[i], s, seconds, loops);
    console.log(`  guesses ${s.name.padEnd(49)} victim in ${String(r.inside).padStart(3)}/${String(r.tries).padEnd(3)}  `
      + `attacker ${r.guesses} guesses, ${r.heldUp} held up, ${r.seconds.toFixed(0)} s`
      + (r.before !== undefined && r.before !== 200 ? `   (its sign-in beforehand answered ${r.before})` : ''));
  }
}
