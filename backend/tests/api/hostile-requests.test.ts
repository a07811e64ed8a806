// Requests an attacker sends with the anon key or none: each is answered with an error and the gateway stays up.
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { backendEnv, ownerWithGym, raw } from './helpers';
import { eventually, rawRealtimeSocket } from './live-client';
import { freePort, testInstance } from './instance';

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

describe('slow and idle clients', () => {
  it('closes connections whose headers never arrive and still answers while the cap is full of idle sockets', async () => {
    const instance = testInstance();
    const port = await freePort();
    const gateway = spawn(path.join(instance.dir, '../../build/bin/korvane-backend'), [
      '--port', String(port),
      '--db', `host=${path.join(instance.dir, 'run')} port=${instance.pgPort} dbname=korvane user=authenticator`,
      '--env', path.join(instance.dir, 'backend.env'),
      '--max-connections', '16', '--header-timeout-ms', '500',
    ], { stdio: 'ignore' });
    const idle: net.Socket[] = [];
    try {
      const url = `http://127.0.0.1:${port}`;
      for (let i = 0; i < 100 && !(await healthy(url).catch(() => false)); i++) await new Promise((r) => setTimeout(r, 100));
      expect(await healthy(url)).toBe(true);  // a client at work, whose kept-alive connection must survive the flood
      let closedByServer = 0;
      for (let i = 0; i < 200; i++) {
        const s = net.connect(port, '127.0.0.1');
        s.on('error', () => undefined);
        s.on('close', () => { closedByServer++; });
        idle.push(s);
      }
      // The gateway has taken in the whole flood once it has closed all but the cap's worth of it.
      await eventually(() => closedByServer >= 200 - 16, 'the idle flood to be turned away');
      for (let i = 0; i < 5; i++) expect(await healthy(url)).toBe(true);

      const slow = await exchange(port, 'GET /health HTTP/1.1\r\nHost: x\r\n', { keepOpenMs: 20_000 });
      expect(slow).toEqual({ text: '', closedByServer: true });
    } finally {
      for (const s of idle) s.destroy();
      gateway.kill();
    }
  });
});
