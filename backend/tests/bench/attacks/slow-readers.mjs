// Connections that ask for a large answer and never read it, `count` of them kept up.
import { keptUpSockets } from './kept-up-sockets.mjs';

export function slowReaders({ port }, { route, headers, count = 100 }) {
  const head = `GET ${route} HTTP/1.1\r\nHost: x\r\n${Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n`;
  // The requests sent again only queue behind the unread first answer.
  const sockets = keptUpSockets(port, count, { send: (s) => s.write(head), read: false, resendMs: 2000 });
  return {
    label: `${count} connections asking for a large answer and never reading it`,
    stop: async () => {
      sockets.stop();
      return `${sockets.opened()} connections opened`;
    },
  };
}
