// One account opens `count` connections, each sending its heaviest embedded read in a loop, so nearly all of them
// queue for the database; with `dropAfterMs` each request is given up that long after it was sent and sent
// again, as a client that hangs up would.
import http from 'node:http';

export function queuedReads({ url }, { route, headers, count = 520, dropAfterMs }) {
  const target = new URL(url);
  let stopped = false;
  const statuses = {};
  const tally = (status) => { statuses[status] = (statuses[status] ?? 0) + 1; };
  const once = () => new Promise((resolve) => {
    let timer;
    const done = (status) => {
      clearTimeout(timer);
      tally(status);
      resolve();
    };
    const req = http.request({ host: target.hostname, port: target.port, path: route, headers, agent: false }, (res) => {
      res.resume();
      res.on('end', () => done(res.statusCode));
    });
    req.on('error', () => done(dropAfterMs ? 'dropped' : 'failed'));
    if (dropAfterMs) timer = setTimeout(() => req.destroy(), dropAfterMs);
    req.end();
  });
  const loops = Array.from({ length: count }, async () => {
    while (!stopped) await once();
  });
  return {
    label: dropAfterMs ? `${count} heavy reads of one account, each dropped after ${dropAfterMs} ms and sent again`
      : `${count} connections of one account, each with a heavy read of its own rows`,
    stop: async () => {
      stopped = true;
      await Promise.all(loops);
      return Object.entries(statuses).map(([s, n]) => `${n} x ${s}`).join(', ');
    },
  };
}
