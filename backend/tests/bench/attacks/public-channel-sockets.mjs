// Realtime sockets opened with the anon key that join a public channel and heartbeat like the client library,
// `count` of them kept up.
export function publicChannelSockets({ url, anonKey, WebSocket }, count = 512) {
  const address = `${url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`;
  const sockets = new Set();
  let stopped = false;
  let joined = 0;
  const open = () => {
    if (stopped) return;
    const ws = new WebSocket(address);
    sockets.add(ws);
    let beat;
    ws.on('open', () => {
      ws.send(JSON.stringify({ topic: 'realtime:lobby', event: 'phx_join', ref: '1', payload: { config: {} } }));
      joined++;
      beat = setInterval(() => ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', ref: '2', payload: {} })), 5000);
    });
    ws.on('error', () => undefined);
    ws.on('close', () => {
      clearInterval(beat);
      sockets.delete(ws);
      setTimeout(open, 50);
    });
  };
  for (let i = 0; i < count; i++) open();
  return {
    label: `${count} anon-key websockets on a public channel, heartbeating`,
    stop: async () => {
      stopped = true;
      for (const ws of sockets) ws.terminate();
      return `${joined} joined`;
    },
  };
}
