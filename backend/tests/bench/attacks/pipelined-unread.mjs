// Keyless connections that pipeline sign-in page requests and never read an answer, `count` of them kept up.
import { keptUpSockets } from './kept-up-sockets.mjs';

export function pipelinedUnread({ port }, count = 520) {
  const requests = 'GET /auth/v1/authorize?provider=google HTTP/1.1\r\nHost: x\r\n\r\n'.repeat(500);
  const sockets = keptUpSockets(port, count, { send: (s) => s.write(requests), read: false });
  return {
    label: `${count} connections pipelining sign-in pages, never reading an answer`,
    stop: async () => {
      sockets.stop();
      return `${sockets.opened()} connections opened`;
    },
  };
}
