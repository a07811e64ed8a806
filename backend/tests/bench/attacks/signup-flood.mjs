// Thirty-two parallel sign-up loops beside the other gyms' mixed load: their p50/p99 alone and under the flood in
// the same run, whether every one of their requests was answered, and how many accounts the flood made. The
// flood runs in a worker thread, so its loops never delay the measured requests on this side.
import { randomUUID } from 'node:crypto';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { loopbackCaller } from './loopback_caller.mjs';

if (!isMainThread && workerData?.attack === 'signup-flood') {
  const { url, anonKey, loops } = workerData;
  // An address of its own, so the bench's accounts on 127.0.0.1 keep their sign-up allowance for what follows.
  const attacker = loopbackCaller(url, { anonKey, localAddress: '127.0.0.2' });
  const statuses = {};
  let stopped = false;
  parentPort.once('message', () => (stopped = true));
  await Promise.all(Array.from({ length: loops }, async () => {
    while (!stopped) {
      const status = await attacker.post('/auth/v1/signup', { email: `flood-${randomUUID()}@example.test`, password: 'flood-password-1' });
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  }));
  attacker.close();
  parentPort.postMessage(statuses);
}

export async function signupFlood({ url, env, run, line, seconds, loops = 32 }) {
  const alone = await run();
  const worker = new Worker(new URL(import.meta.url), { workerData: { attack: 'signup-flood', url, anonKey: env.BACKEND_ANON_KEY, loops } });
  const counted = new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  const attacked = await run();
  worker.postMessage('stop');
  const statuses = await counted;
  await worker.terminate();

  const sent = Object.values(statuses).reduce((a, b) => a + b, 0);
  const other = sent - (statuses[200] ?? 0) - (statuses[429] ?? 0);
  console.log(`sign-up flood: ${loops} parallel loops from one address, ${seconds} s: ${sent} sign-ups sent, `
    + `${statuses[200] ?? 0} accounts made, ${statuses[429] ?? 0} refused (429), ${other} other`);
  line('another gym alone', alone);
  line('another gym under the flood', attacked);
  console.log(`sign-up flood p99 ratio (under/alone) ${(attacked.p99 / alone.p99).toFixed(2)}   goal within 2x   `
    + `every request answered: ${attacked.failures === 0 ? 'yes' : `no (${attacked.failures} failed)`}`);
}
