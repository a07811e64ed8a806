// Keyless `POST /health` requests that announce a 60000-byte body and never send it, `count` of them kept up:
// each one the gateway closes is opened again.
import net from 'node:net';

export function bodilessHealthPosts({ port }, count = 520) {
  const sockets = new Set();
  let stopped = false;
  let sent = 0;
  const open = () => {
    if (stopped) return;
    const s = net.connect(port, '127.0.0.1', () => {
      sent++;
      s.write('POST /health HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n');
    });
    sockets.add(s);
    s.on('data', () => undefined);
    s.on('error', () => undefined);
    s.on('close', () => {
      sockets.delete(s);
      setTimeout(open, 50);
    });
  };
  for (let i = 0; i < count; i++) open();
  return {
    label: `${count} bodiless POST /health kept up`,
    stop: async () => {
      stopped = true;
      for (const s of sockets) s.destroy();
      return `${sent} requests sent`;
    },
  };
}
