// Loops refreshing sessions with made-up refresh tokens, as fast as they are answered.
import { randomUUID } from 'node:crypto';

export function refreshTokenLoops({ url, anonKey }, loops = 256) {
  let stopped = false;
  const statuses = {};
  const running = Array.from({ length: loops }, async () => {
    while (!stopped) {
      const status = await fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
        method: 'POST', headers: { apikey: anonKey, 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: randomUUID() }),
      }).then(async (r) => (await r.arrayBuffer(), r.status)).catch(() => 'failed');
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  });
  return {
    label: `${loops} loops of made-up refresh tokens`,
    stop: async () => {
      stopped = true;
      await Promise.all(running);
      return Object.entries(statuses).map(([s, n]) => `${n} x ${s}`).join(', ');
    },
  };
}
