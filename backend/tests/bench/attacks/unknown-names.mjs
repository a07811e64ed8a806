// Anonymous loops asking for tables that do not exist, a new name each time, as fast as they are answered.
export function unknownNames({ url, anonKey }, loops = 16) {
  let stopped = false;
  let asked = 0;
  const statuses = {};
  const headers = { apikey: anonKey, Authorization: `Bearer ${anonKey}` };
  const running = Array.from({ length: loops }, async (_, i) => {
    for (let n = 0; !stopped; n++) {
      const status = await fetch(`${url}/rest/v1/nope_${i}_${n}`, { headers })
        .then(async (r) => (await r.arrayBuffer(), r.status)).catch(() => 'failed');
      statuses[status] = (statuses[status] ?? 0) + 1;
      asked++;
    }
  });
  return {
    label: `${loops} anonymous loops asking for tables that do not exist`,
    stop: async () => {
      stopped = true;
      await Promise.all(running);
      return `${asked} asked: ${Object.entries(statuses).map(([s, n]) => `${n} x ${s}`).join(', ')}`;
    },
  };
}
