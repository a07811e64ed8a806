// Sign-ins at addresses without an account, each from a caller made up for it, `loops` of them at once.
import { randomUUID } from 'node:crypto';
import { loopbackCaller } from './loopback_caller.mjs';

export function parallelSignIns({ url, anonKey }, loops = 520) {
  let stopped = false;
  const statuses = {};
  const running = Array.from({ length: loops }, async () => {
    while (!stopped) {
      const caller = loopbackCaller(url, { anonKey, origin: `https://g${randomUUID()}.example` });
      const status = await caller.signIn(`nobody-${randomUUID()}@example.test`, 'wrong-guess-1');
      caller.close();
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  });
  return {
    label: `${loops} parallel sign-ins at unknown addresses, a made-up caller each`,
    stop: async () => {
      stopped = true;
      await Promise.all(running);
      return Object.entries(statuses).map(([s, n]) => `${n} x ${s}`).join(', ');
    },
  };
}
