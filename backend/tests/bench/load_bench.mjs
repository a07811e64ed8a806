// Sustained mixed load on the gateway (sign-ins, reads, writes, realtime heartbeats), first alone, then with
// slow clients attached (headers trickling in, idle sockets, answers never read), then beside a hostile caller
// (one account sending the heaviest read the limits allow, in a loop), then beside each attack on the gateway's
// queues and buffers with the gateway's memory; prints throughput and tail latency.
import { createRequire } from 'node:module';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bodilessHealthPosts } from './attacks/bodiless-health-posts.mjs';
import { droppedWebsockets } from './attacks/dropped-websockets.mjs';
import { measureUnderAttack } from './attacks/measure-under-attack.mjs';
import { signupFlood } from './attacks/signup-flood.mjs';
import { victimKeptOut } from './attacks/victim-kept-out.mjs';
import { heavyAccounts, heavyReader } from './attacks/heavy-accounts.mjs';
import { parallelSignIns } from './attacks/parallel-sign-ins.mjs';
import { pipelinedUnread } from './attacks/pipelined-unread.mjs';
import { publicChannelSockets } from './attacks/public-channel-sockets.mjs';
import { queuedReads } from './attacks/queued-reads.mjs';
import { refreshTokenLoops } from './attacks/refresh-token-loops.mjs';
import { slowReaders } from './attacks/slow-readers.mjs';
import { unknownNames } from './attacks/unknown-names.mjs';

const [dir, port] = process.argv.slice(2);
const seconds = Number(process.env.KORVANE_LOAD_SECONDS ?? 10);
const workers = Number(process.env.KORVANE_LOAD_WORKERS ?? 16);
const slowCount = Number(process.env.KORVANE_LOAD_SLOW ?? 300);
const hostileLoops = Number(process.env.KORVANE_LOAD_HOSTILE ?? 8);
const url = `http://127.0.0.1:${port}`;
const here = path.dirname(fileURLToPath(import.meta.url));
const WebSocket = createRequire(path.join(here, '../../../ui/node_modules/noop.js'))('ws');
const env = Object.fromEntries(
  readFileSync(path.join(dir, 'backend.env'), 'utf8').split('\n').filter(Boolean).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
);
const headers = (token) => ({ apikey: env.BACKEND_ANON_KEY, Authorization: `Bearer ${token ?? env.BACKEND_ANON_KEY}`, 'Content-Type': 'application/json' });

async function call(method, route, body, token, extra = {}) {
  const res = await fetch(`${url}${route}`, { method, headers: { ...headers(token), ...extra }, body: body && JSON.stringify(body) });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

// One account and gym per worker, each with a realtime socket joined to its own channel.
const password = 'bench-password-1';
const accounts = [];
for (let i = 0; i < workers; i++) {
  const email = `load-${randomUUID().slice(0, 8)}@example.test`;
  const session = await call('POST', '/auth/v1/signup', { email, password });
  const gymId = await call('POST', '/rest/v1/rpc/create_gym', { p_name: `Load ${i} ${randomUUID().slice(0, 6)}` }, session.access_token);
  accounts.push({ email, token: session.access_token, userId: session.user.id, gymId });
}

function openSocket(account) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${env.BACKEND_ANON_KEY}&vsn=1.0.0`);
    const waiting = new Map();
    let ref = 0;
    ws.on('message', (data) => {
      const frame = JSON.parse(data.toString());
      waiting.get(frame.ref)?.();
      waiting.delete(frame.ref);
    });
    const send = (topic, event, payload) => new Promise((done, fail) => {
      if (ws.readyState !== WebSocket.OPEN) return fail(new Error('the realtime socket is closed'));
      const r = String(++ref);
      waiting.set(r, done);
      ws.send(JSON.stringify({ topic, event, payload, ref: r, join_ref: r }));
    });
    // Like the client library: a heartbeat every 25 s between the measured ones, so the gateway keeps the socket.
    const beat = setInterval(() => send('phoenix', 'heartbeat', {}).catch(() => undefined), 25_000);
    ws.on('close', () => clearInterval(beat));
    ws.on('open', async () => {
      await send(`realtime:user:${account.userId}`, 'phx_join', { config: { private: true }, access_token: account.token });
      resolve({ heartbeat: () => send('phoenix', 'heartbeat', {}), close: () => ws.terminate() });
    });
    ws.on('error', reject);
  });
}
for (const a of accounts) a.socket = await openSocket(a);

const operations = [
  ['sign-in', 1, (a) => call('POST', '/auth/v1/token?grant_type=password', { email: a.email, password })],
  ['read', 5, (a) => call('GET', `/rest/v1/gym_class_templates?select=*&gym_id=eq.${a.gymId}&order=id.asc&limit=50`, undefined, a.token)],
  ['write', 3, (a) => call('POST', '/rest/v1/gym_class_templates', {
    id: randomUUID(), gym_id: a.gymId, name: 'Load', day_of_week: 2, start_time: '09:00', duration_min: 45, is_active: true, class_type: 'group',
  }, a.token, { Prefer: 'return=minimal' })],
  ['realtime', 1, (a) => a.socket.heartbeat()],
];
const weighted = operations.flatMap((op) => Array(op[1]).fill(op));

async function run() {
  const latencies = [];
  let failures = 0;
  const failedWith = {};
  const until = performance.now() + seconds * 1000;
  await Promise.all(accounts.map(async (account, w) => {
    for (let n = w; performance.now() < until; n++) {
      const [, , op] = weighted[n % weighted.length];
      const t = performance.now();
      try {
        await op(account);
        latencies.push(performance.now() - t);
      } catch (e) {
        failures++;
        const status = /: (\d{3}) /.exec(String(e.message))?.[1] ?? 'no answer';
        failedWith[status] = (failedWith[status] ?? 0) + 1;
      }
    }
  }));
  latencies.sort((x, y) => x - y);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] ?? NaN;
  return { rate: latencies.length / seconds, p50: at(0.5), p95: at(0.95), p99: at(0.99), failures, failedWith };
}

// Slow clients: headers sent a byte at a time, sockets that never send, and readers that never read an answer.
function slowClients() {
  const sockets = new Set();
  let stopped = false;
  const keep = (make) => {
    if (stopped) return;
    const s = make();
    sockets.add(s);
    s.on('error', () => undefined);
    s.on('close', () => { sockets.delete(s); setTimeout(() => keep(make), 50); });
  };
  const trickle = () => {
    const s = net.connect(Number(port), '127.0.0.1');
    const head = `GET /rest/v1/gyms HTTP/1.1\r\nHost: x\r\napikey: ${env.BACKEND_ANON_KEY}\r\n`;
    let i = 0;
    const timer = setInterval(() => (i < head.length ? s.write(head[i++]) : undefined), 500);
    s.on('close', () => clearInterval(timer));
    return s;
  };
  const idle = () => net.connect(Number(port), '127.0.0.1');
  const nonReader = () => {
    const s = net.connect(Number(port), '127.0.0.1', () => {
      s.write(`GET /rest/v1/gym_class_templates?select=*&limit=1000 HTTP/1.1\r\nHost: x\r\napikey: ${env.BACKEND_ANON_KEY}\r\n`
        + `Authorization: Bearer ${accounts[0].token}\r\n\r\n`);
      s.pause();
    });
    return s;
  };
  for (let i = 0; i < slowCount; i++) keep([trickle, idle, nonReader][i % 3]);
  return () => {
    stopped = true;
    for (const s of sockets) s.destroy();
  };
}

// One account with a gym of 990 finance categories, reading them with 15 sibling embeds each: as many top
// rows as the read-cost limit lets through, found by bisection, in `hostileLoops` parallel loops.
async function hostileCaller() {
  const email = `hostile-${randomUUID().slice(0, 8)}@example.test`;
  const session = await call('POST', '/auth/v1/signup', { email, password });
  const token = session.access_token;
  const gymId = await call('POST', '/rest/v1/rpc/create_gym', { p_name: `Hostile ${randomUUID().slice(0, 6)}` }, token);
  const categories = Array.from({ length: 990 }, (_, i) => ({ gym_id: gymId, name: `c${i}`, type: 'expense', sort_order: i }));
  await call('POST', '/rest/v1/finance_categories', categories, token, { Prefer: 'return=minimal' });
  const siblings = Array.from({ length: 15 }, (_, i) => `s${i}:finance_categories(name,sort_order,id,created_at)`).join(',');
  const route = (limit) => `/rest/v1/finance_categories?select=${encodeURIComponent(`name,gyms(${siblings})`)}&limit=${limit}`;
  const allowed = async (limit) => (await fetch(`${url}${route(limit)}`, { headers: headers(token) })).status === 200;
  let low = 1;
  let high = 1000;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (await allowed(mid)) low = mid;
    else high = mid - 1;
  }
  let stopped = false;
  let reads = 0;
  const loops = Array.from({ length: hostileLoops }, async () => {
    while (!stopped) {
      await fetch(`${url}${route(low)}`, { headers: headers(token) }).then((r) => r.arrayBuffer()).catch(() => undefined);
      reads++;
    }
  });
  return {
    limit: low,
    stop: async () => {
      stopped = true;
      await Promise.all(loops);
      return reads;
    },
  };
}

const fmt = (v) => v.toFixed(1).padStart(8);
const line = (label, r) => console.log(`${label.padEnd(26)} ${String(Math.round(r.rate)).padStart(7)} ops/s   p50 ${fmt(r.p50)} ms   p95 ${fmt(r.p95)} ms   p99 ${fmt(r.p99)} ms   failed ${r.failures}`);

const alone = await run();
const stopSlow = slowClients();
await new Promise((r) => setTimeout(r, 1000));
const withSlow = await run();
stopSlow();
const hostile = await hostileCaller();
const withHostile = await run();
const hostileReads = await hostile.stop();
const attackTarget = { url, port: Number(port), anonKey: env.BACKEND_ANON_KEY, WebSocket };
const droppedSockets = await measureUnderAttack(() => droppedWebsockets(attackTarget), run);
const bodilessPosts = await measureUnderAttack(() => bodilessHealthPosts(attackTarget), run);
// The gateway's resident memory, in MB.
const gatewayPid = readFileSync(path.join(dir, 'backend.pid'), 'utf8').trim();
const rss = () => Math.round(Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${gatewayPid}/status`, 'utf8'))[1]) / 1024);
const reader = await heavyReader({ url, headers, call, password }, 'queued-reads');
const hostileLines = [];
for (const start of [
  () => queuedReads(attackTarget, { ...reader, count: 520 }),
  () => queuedReads(attackTarget, { ...reader, count: 520, dropAfterMs: 300 }),
  () => unknownNames(attackTarget, 16),
  () => refreshTokenLoops(attackTarget, 256),
  () => pipelinedUnread(attackTarget, 520),
  () => slowReaders(attackTarget, { ...reader, count: 100 }),
  () => parallelSignIns(attackTarget, 520),
  () => publicChannelSockets(attackTarget, 512),
]) {
  hostileLines.push(await measureUnderAttack(start, run, { rss }));
  // What an attack leaves behind (sockets closing, reads it started running to their 5 s limit) settles before the
  // next one is measured.
  await new Promise((r) => setTimeout(r, 6000));
}
await victimKeptOut({ url, env, seconds });
await signupFlood({ url, env, run, line, seconds });
for (const a of accounts) a.socket.close();

console.log(`mixed load, ${workers} clients, ${seconds} s each (sign-in 10%, read 50%, write 30%, realtime 10%)`);
line('without slow clients', alone);
line(`with ${slowCount} slow clients`, withSlow);
console.log(`throughput with/without ${(withSlow.rate / alone.rate).toFixed(2)}   p99 with/without ${(withSlow.p99 / alone.p99).toFixed(2)}`);
line(`beside a hostile caller`, withHostile);
console.log(`hostile caller: ${hostileLoops} parallel loops of a ${hostile.limit}-row read with 15 sibling embeds, `
  + `${Math.round(hostileReads / seconds)} reads/s`);
console.log(`hostile-caller p99 ratio (with/without) ${(withHostile.p99 / alone.p99).toFixed(2)}   goal within 2x`);
droppedSockets.report();
bodilessPosts.report();
for (const measured of hostileLines) measured.report();

for (const accounts of [4, 8]) await heavyAccounts({ accounts, url, headers, call, seconds, password });
