// Keyless `POST /health` requests that announce a 60000-byte body and never send it, `count` of them kept up:
// each one the gateway closes is opened again.
import { keptUpSockets } from './kept-up-sockets.mjs';

export function bodilessHealthPosts({ port }, count = 520) {
  const sockets = keptUpSockets(port, count, {
    send: (s) => s.write('POST /health HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n'),
  });
  return {
    label: `${count} bodiless POST /health kept up`,
    stop: async () => {
      sockets.stop();
      return `${sockets.opened()} requests sent`;
    },
  };
}
