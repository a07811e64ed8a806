// Raw sockets of an attack, `count` of them kept up: each one that closes is opened again after a moment.
import net from 'node:net';

// `send(socket)` runs once connected; a socket that reads nothing sends it again every `resendMs`, since it only
// notices that the gateway closed it when a write fails.
export function keptUpSockets(port, count, { send, read = true, resendMs = 500 }) {
  const sockets = new Set();
  let stopped = false;
  let opened = 0;
  const open = () => {
    if (stopped) return;
    let again;
    const s = net.connect(port, '127.0.0.1', () => {
      opened++;
      send(s);
      // Only once what it sent before has left, so an attack never piles its own requests up in memory.
      if (!read) again = setInterval(() => s.writableLength === 0 && send(s), resendMs);
    });
    if (read) s.on('data', () => undefined);
    else s.pause();
    sockets.add(s);
    s.on('error', () => undefined);
    s.on('close', () => {
      clearInterval(again);
      sockets.delete(s);
      setTimeout(open, 50);
    });
  };
  for (let i = 0; i < count; i++) open();
  return {
    opened: () => opened,
    stop() {
      stopped = true;
      for (const s of sockets) s.destroy();
    },
  };
}
