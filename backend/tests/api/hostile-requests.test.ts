// Requests an attacker sends with the anon key or none: each is answered with an error and the gateway stays up.
import net from 'node:net';
import { backendEnv, ownerWithGym, raw, signUp } from './helpers';
import { eventually, rawRealtimeSocket } from './live-client';
import { testInstance } from './instance';
import { startOwnGateway } from './own-gateway';

const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth);

async function healthy(url = backendEnv().url) {
  return (await fetch(`${url}/health`)).status === 200;
}

/** Writes `head` (and optionally part of a body) on a fresh socket and resolves with what the server answered. */
function exchange(port: number, head: string, opts: { keepOpenMs?: number } = {}) {
  return new Promise<{ text: string; closedByServer: boolean }>((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    let settled = false;
    const finish = (closedByServer: boolean) => {
      if (settled) return;
      settled = true;
      socket.destroy();
      resolve({ text, closedByServer });
    };
    socket.on('data', (chunk) => {
      text += chunk.toString('latin1');
      if (text.includes('\r\n\r\n')) setTimeout(() => finish(false), 50);
    });
    socket.on('end', () => finish(true));
    socket.on('error', () => finish(true));
    socket.write(head);
    if (opts.keepOpenMs) setTimeout(() => finish(false), opts.keepOpenMs);
  });
}

describe('the gateway survives hostile requests', () => {
  it('answers wrongly typed realtime join fields with an error reply and keeps the socket', async () => {
    const socket = await rawRealtimeSocket();
    try {
      const configs = [{ private: 'yes' }, { private: 1 }, { private: null }, [1]];
      configs.forEach((config, i) => socket.send({ topic: 'realtime:room', event: 'phx_join', ref: String(i), payload: { config } }));
      socket.sendText(`{"topic":"phoenix","event":"heartbeat","ref":"deep","payload":${nested(75_000)}}`);
      socket.send({ topic: 'phoenix', event: 'heartbeat', ref: 'alive', payload: {} });
      await eventually(() => socket.frames.find((f) => f.ref === 'alive'), 'the heartbeat answer');
      expect(socket.frames.filter((f) => f.event === 'phx_reply' && f.ref !== 'alive').map((f) => (f.payload as { status: string }).status))
        .toEqual(['error', 'error', 'error', 'error']);
      expect(socket.isClosed()).toBe(false);
    } finally {
      socket.close();
    }
    expect(await healthy()).toBe(true);
  });

  it('refuses documents nested tens of thousands deep with 400 wherever JSON is read', async () => {
    const { owner } = await ownerWithGym('Deep');
    const deep = nested(75_000);
    const json = { 'content-type': 'application/json' };
    const cases: Array<[string, Promise<Response>]> = [
      ['a table insert', raw('/rest/v1/gyms', { method: 'POST', headers: json, body: deep, token: owner.accessToken })],
      ['a function argument', raw('/rest/v1/rpc/create_gym', { method: 'POST', headers: json, body: `{"p_name":${deep}}`, token: owner.accessToken })],
      ['sign-up data', raw('/auth/v1/signup', { method: 'POST', headers: json, body: `{"email":"deep@example.test","password":"secret1","data":{"x":${nested(20_000)}}}` })],
    ];
    for (const [label, pending] of cases) expect((await pending).status, label).toBe(400);
    expect(await healthy()).toBe(true);
  });

  it('answers invalid UTF-8 in names with 400 and a body sent as another type with 415', async () => {
    const { owner } = await ownerWithGym('Bytes');
    const token = owner.accessToken;
    expect((await raw('/rest/v1/gyms%ff', { token })).status).toBe(400);
    expect((await raw('/rest/v1/gyms?select=id,%c0%af', { token })).status).toBe(400);
    const plain = await raw('/rest/v1/rpc/create_gym', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: '{"p_name":"x"}', token });
    expect(plain.status).toBe(415);
  });

  it('limits how deep a read may embed relations', async () => {
    const { owner } = await ownerWithGym('Embed');
    const select = 'id,finance_categories(id,gyms(id,finance_categories(id,gyms(id))))';
    const answer = await raw(`/rest/v1/gyms?select=${encodeURIComponent(select)}`, { token: owner.accessToken });
    expect(answer.status).toBe(400);
    expect((await answer.json()).code).toBe('PGRST100');
  });

  it.each([
    ['an object', { a: 1 }],
    ['a number', 256],
    ['null', null],
    ['an array', ['HS256']],
  ])('answers a token whose header alg is %s with the door\'s usual refusal, wherever it is sent', async (_label, alg) => {
    const { owner } = await ownerWithGym('Alg');
    const [, payload, signature] = owner.accessToken.split('.');
    const odd = `${Buffer.from(JSON.stringify({ alg, typ: 'JWT' })).toString('base64url')}.${payload}.${signature}`;
    const { port } = testInstance();
    const { anonKey } = backendEnv();
    const bearer = (path: string, method = 'GET') => exchange(port,
      `${method} ${path} HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\nAuthorization: Bearer ${odd}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    const asKey = (path: string) => exchange(port, `GET ${path} HTTP/1.1\r\nHost: x\r\napikey: ${odd}\r\nConnection: close\r\n\r\n`);
    const doors: Array<[string, Promise<{ text: string }>, RegExp, string]> = [
      ['REST, apikey', asKey('/rest/v1/gyms?select=id'), /^HTTP\/1\.1 401/, '"message":"Invalid API key"'],
      ['REST, bearer', bearer('/rest/v1/gyms?select=id'), /^HTTP\/1\.1 401/, '"code":"PGRST301"'],
      ['auth user, apikey', asKey('/auth/v1/user'), /^HTTP\/1\.1 401/, '"message":"Invalid API key"'],
      ['auth user, bearer', bearer('/auth/v1/user'), /^HTTP\/1\.1 403/, '"error_code":"bad_jwt"'],
      ['storage, bearer', bearer('/storage/v1/object/avatars/x/a.png', 'POST'), /^HTTP\/1\.1 401/, '"code":"PGRST301"'],
      ['functions, bearer', bearer('/functions/v1/send-gym-invite', 'POST'), /^HTTP\/1\.1 401/, '"code":"PGRST301"'],
    ];
    for (const [door, pending, status, body] of doors) {
      const { text } = await pending;
      expect(text, door).toMatch(status);
      expect(text, door).toContain(body);
    }
    expect(await healthy()).toBe(true);
  });

  it('refuses a body larger than its route takes, and an unauthenticated one, before reading it', async () => {
    const { port } = testInstance();
    const { anonKey } = backendEnv();
    const big = await exchange(port, `POST /rest/v1/gyms HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\n`
      + `Content-Type: application/json\r\nContent-Length: ${60 * 1024 * 1024}\r\n\r\n`);
    expect(big.text).toMatch(/^HTTP\/1\.1 413/);
    const unsigned = await exchange(port, 'POST /rest/v1/gyms HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n'
      + 'Content-Length: 1000000\r\n\r\n{');
    expect(unsigned.text).toMatch(/^HTTP\/1\.1 401/);
    const upload = await exchange(port, `POST /storage/v1/object/avatars/x/a.png HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\n`
      + 'Authorization: Bearer not-a-token\r\nContent-Length: 2000000\r\n\r\n');
    expect(upload.text).toMatch(/^HTTP\/1\.1 401/);
  });
});

/** Opens `count` sockets with `open` and opens another for each one that closes, until stopped. */
function keepUp(count: number, open: () => net.Socket) {
  const sockets = new Set<net.Socket>();
  let stopped = false;
  let closes = 0;
  let answered = 0;
  const start = () => {
    if (stopped) return;
    const s = open();
    sockets.add(s);
    s.once('data', () => { answered++; });
    s.on('error', () => undefined);
    s.on('close', () => {
      closes++;
      sockets.delete(s);
      setTimeout(start, 100);
    });
  };
  for (let i = 0; i < count; i++) start();
  return {
    closes: () => closes,
    answered: () => answered,
    stop() {
      stopped = true;
      for (const s of sockets) s.destroy();
    },
  };
}

function sendOnConnect(port: number, text: string) {
  const s = net.connect(port, '127.0.0.1', () => s.write(text));
  return s;
}

/** A client's websocket frame: text, masked as a client's must be. */
function clientFrame(text: string) {
  const payload = Buffer.from(text);
  const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
    : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 0xff]);
  const mask = Buffer.from([1, 2, 3, 4]);
  return Buffer.concat([head, mask, payload.map((b, i) => b ^ mask[i % 4])]);
}

/** A realtime socket opened with the anon key that joins a public channel and then heartbeats, as a page may. */
function listeningSocket(port: number, upgrade: string) {
  const s = net.connect(port, '127.0.0.1', () => s.write(upgrade));
  s.once('data', () => {
    s.write(clientFrame(JSON.stringify({ topic: 'realtime:lobby', event: 'phx_join', ref: '1', payload: { config: {} } })));
    const beat = setInterval(() => s.write(clientFrame('{"topic":"phoenix","event":"heartbeat","ref":"2","payload":{}}')), 100);
    s.on('close', () => clearInterval(beat));
  });
  return s;
}

const answeredOnFreshConnection = async (port: number) =>
  (await exchange(port, 'GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')).text.split('\r\n')[0];

describe('slow and idle clients', () => {
  const cap = 16;
  const { anonKey } = backendEnv();
  const upgrade = `GET /realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n`
    + 'Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n';
  const unsentBody = (head: string) => `${head}Host: x\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n`;
  // Each flood, and how many of its sockets are answered (upgraded) before the cap is full of them.
  const floods: Array<[string, (port: number) => net.Socket, number]> = [
    ['sockets that never send a byte', (port) => net.connect(port, '127.0.0.1'), 0],
    ['keyless POSTs to /health announcing a body never sent',
      (port) => sendOnConnect(port, unsentBody('POST /health HTTP/1.1\r\n')), 0],
    ['keyed sign-ups announcing a body never sent',
      (port) => sendOnConnect(port, unsentBody(`POST /auth/v1/signup HTTP/1.1\r\napikey: ${anonKey}\r\n`)), 0],
    ['realtime sockets on no channel', (port) => sendOnConnect(port, upgrade), cap],
    ['anon-key realtime sockets joined to a public channel, heartbeating', (port) => listeningSocket(port, upgrade), cap],
  ];
  let largeFile = '';
  beforeAll(async () => {
    // Two megabytes: 32 of them are more than a socket's buffers take of answers left unread.
    const owner = await signUp('largefile');
    const bytes = new Uint8Array(2 * 1024 * 1024).fill(7);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const path = `${owner.id}/large.png`;
    const { error } = await owner.client.storage.from('avatars').upload(path, new Blob([bytes], { type: 'image/png' }), { upsert: true });
    expect(error).toBeNull();
    largeFile = `/storage/v1/object/public/avatars/${path}`;
  });

  it.each(floods)('still answers new and kept-alive clients while the cap is full of %s', async (_label, open, upgraded) => {
    const gateway = await startOwnGateway(['--max-connections', String(cap), '--header-timeout-ms', '500', '--write-timeout-ms', '1000']);
    const size = 3 * cap;
    const flood = keepUp(size, () => open(gateway.port));
    try {
      expect(await healthy(gateway.url)).toBe(true);  // a client at work, whose kept-alive connection must survive the flood
      // Turned over a few times, the flood has had every chance to fill the cap with sockets that stay.
      await eventually(() => flood.closes() >= 4 * size && flood.answered() >= upgraded, 'the flood to fill the cap and turn over');
      for (let i = 0; i < 5; i++) expect(await answeredOnFreshConnection(gateway.port)).toBe('HTTP/1.1 200 OK');
      for (let i = 0; i < 5; i++) expect(await healthy(gateway.url)).toBe(true);
    } finally {
      flood.stop();
      await gateway.stop();
    }
  });

  it('closes connections whose answers are not read, and lets a new client in before they do', async () => {
    const gateway = await startOwnGateway(['--max-connections', String(cap), '--write-timeout-ms', '1000']);
    const idle = gateway.threads();
    const readers: net.Socket[] = [];
    try {
      for (let i = 0; i < cap; i++) {
        const s = sendOnConnect(gateway.port, `GET ${largeFile} HTTP/1.1\r\nHost: x\r\n\r\n`.repeat(32));
        s.pause();  // never reads: the answers pile up in the gateway
        s.on('error', () => undefined);
        readers.push(s);
      }
      // The start-up check's kept-alive connection gives its place to one of them.
      await eventually(() => gateway.threads() >= idle - 1 + cap, 'every slot taken by a client that does not read');
      expect(await answeredOnFreshConnection(gateway.port)).toBe('HTTP/1.1 200 OK');
      await eventually(() => gateway.threads() <= idle, 'the connections of unread answers to be closed');
    } finally {
      for (const s of readers) s.destroy();
      await gateway.stop();
    }
  });

  it('refuses a large answer with 503 while unread ones hold the memory for answers, and serves it once they are gone', async () => {
    // The unread answers stay as long as the check takes.
    const gateway = await startOwnGateway(['--answer-budget-mb', '3', '--write-timeout-ms', '60000']);
    const reader = sendOnConnect(gateway.port, `GET ${largeFile} HTTP/1.1\r\nHost: x\r\n\r\n`.repeat(32));
    reader.pause();
    reader.on('error', () => undefined);
    const read = async (path: string) => (await fetch(`${gateway.url}${path}`)).status;
    try {
      await eventually(async () => (await read(largeFile)) === 503, 'a large answer refused beside the unread ones');
      expect(await read('/health')).toBe(200);
      reader.destroy();
      await eventually(async () => (await read(largeFile)) === 200, 'the large answer served again');
    } finally {
      reader.destroy();
      await gateway.stop();
    }
  });

  it('keeps an upload that keeps its rate while idle kept-alive clients make room for new ones', async () => {
    const gateway = await startOwnGateway(['--max-connections', '4']);
    const kept: net.Socket[] = [];
    // A client answered once, then idle on its kept-alive connection; the first line of its answer.
    const keptAlive = () => new Promise<string>((done) => {
      const s = net.connect(gateway.port, '127.0.0.1', () => s.write('GET /health HTTP/1.1\r\nHost: x\r\n\r\n'));
      s.once('data', (chunk) => done(chunk.toString('latin1').split('\r\n')[0]));
      s.once('close', () => done('closed'));
      s.on('error', () => undefined);
      kept.push(s);
    });
    try {
      for (let i = 0; i < 3; i++) await keptAlive();
      // 240 KB at twice the minimum rate the gateway asks of a body.
      const size = 240 * 1024;
      let answer = '';
      const upload = sendOnConnect(gateway.port, `POST /rest/v1/gyms HTTP/1.1\r\nHost: x\r\napikey: ${anonKey}\r\n`
        + `Content-Type: application/json\r\nContent-Length: ${size}\r\n\r\n`);
      upload.on('data', (chunk) => { answer += chunk.toString('latin1'); });
      upload.on('error', () => undefined);
      let sent = 0;
      const drip = setInterval(() => {
        const part = Math.min(8 * 1024, size - sent);
        upload.write(' '.repeat(part));
        sent += part;
        if (sent >= size) clearInterval(drip);
      }, 125);
      await eventually(() => sent >= 32 * 1024, 'the upload under way');
      // Each new client stays, so each takes the place of another: idle ones, never the upload.
      for (let i = 0; i < 3; i++) expect(await keptAlive()).toBe('HTTP/1.1 200 OK');
      await eventually(() => answer.includes('\r\n\r\n'), 'the upload answered', 20_000);
      expect(answer).toMatch(/^HTTP\/1\.1 4\d\d /);
    } finally {
      for (const s of kept) s.destroy();
      await gateway.stop();
    }
  });

  it('closes connections whose headers never arrive', async () => {
    const gateway = await startOwnGateway(['--header-timeout-ms', '500']);
    try {
      const slow = await exchange(gateway.port, 'GET /health HTTP/1.1\r\nHost: x\r\n', { keepOpenMs: 20_000 });
      expect(slow).toEqual({ text: '', closedByServer: true });
    } finally {
      await gateway.stop();
    }
  });

  it('does not wait for a body its route does not take, and cuts off a body that trickles in', async () => {
    const { port } = testInstance();
    const health = await exchange(port, unsentBody('POST /health HTTP/1.1\r\n'), { keepOpenMs: 20_000 });
    expect(health.text).toMatch(/^HTTP\/1\.1 200 OK\r\n/);
    expect(health.text.toLowerCase()).toContain('connection: close');

    // Ten bytes a second would take the 60000 announced over an hour and a half.
    const trickle = sendOnConnect(port, unsentBody(`POST /auth/v1/signup HTTP/1.1\r\napikey: ${anonKey}\r\n`));
    let closed = false;
    let answer = '';
    trickle.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    trickle.on('close', () => { closed = true; });
    trickle.on('error', () => undefined);
    const drip = setInterval(() => trickle.write('{'), 100);
    try {
      await eventually(() => closed, 'the gateway to close the trickling body', 20_000);
      expect(answer).toBe('');
    } finally {
      clearInterval(drip);
      trickle.destroy();
    }
  });

  it('frees the thread and slot of each realtime socket whose peer drops it without a close frame', async () => {
    const gateway = await startOwnGateway(['--max-connections', String(cap)]);
    const sockets: Array<Awaited<ReturnType<typeof rawRealtimeSocket>>> = [];
    try {
      const before = gateway.threads();
      // On a channel and just heard from: sockets the gateway would never close to make room.
      for (let i = 0; i < cap; i++) {
        const socket = await rawRealtimeSocket(gateway.url);
        socket.send({ topic: 'realtime:room', event: 'phx_join', ref: 'join', payload: {} });
        socket.send({ topic: 'phoenix', event: 'heartbeat', ref: 'beat', payload: {} });
        await eventually(() => socket.frames.find((f) => f.ref === 'beat'), 'the heartbeat answer');
        sockets.push(socket);
      }
      for (const socket of sockets) socket.close();
      await eventually(() => gateway.threads() <= before, 'the dropped sockets\' threads to end');
      for (let i = 0; i < 5; i++) expect(await answeredOnFreshConnection(gateway.port)).toBe('HTTP/1.1 200 OK');
    } finally {
      for (const socket of sockets) socket.close();
      await gateway.stop();
    }
  });

  it('closes a realtime socket that stops heartbeating and keeps one that beats', async () => {
    const gateway = await startOwnGateway(['--heartbeat-timeout-ms', '2000']);
    const silent = await rawRealtimeSocket(gateway.url);
    const beating = await rawRealtimeSocket(gateway.url);
    const beat = setInterval(() => beating.send({ topic: 'phoenix', event: 'heartbeat', ref: null, payload: {} }), 100);
    try {
      for (const socket of [silent, beating]) {
        socket.send({ topic: 'realtime:room', event: 'phx_join', ref: 'join', payload: {} });
        socket.send({ topic: 'phoenix', event: 'heartbeat', ref: 'beat', payload: {} });
        await eventually(() => socket.frames.find((f) => f.ref === 'beat'), 'the first heartbeat answer');
      }
      await eventually(() => silent.isClosed(), 'the silent socket to be closed');
      expect(beating.isClosed()).toBe(false);
    } finally {
      clearInterval(beat);
      silent.close();
      beating.close();
      await gateway.stop();
    }
  });
});
