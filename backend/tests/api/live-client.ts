// Clients that open the realtime WebSocket (Node 20 has none built in: the ws package of the front-end's tree).
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient, type RealtimeChannel, type SupabaseClient } from '@supabase/supabase-js';
import { backendEnv, type TestUser } from './helpers';

const uiModules = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../ui/node_modules');
const WebSocketImpl = createRequire(path.join(uiModules, 'noop.js'))('ws');

export interface NotificationPayload {
  id: string;
  type: string;
  data: Record<string, unknown>;
  created_at: string;
}

/** Signs the user in on a client of its own that can use realtime, optionally through another base URL. */
export async function liveClient(user: TestUser, url = backendEnv().url): Promise<SupabaseClient> {
  const client = createClient(url, backendEnv().anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocketImpl, reconnectAfterMs: () => 200 },
  });
  const { error } = await client.auth.signInWithPassword({ email: user.email, password: user.password });
  if (error) throw error;
  return client;
}

export interface Feed {
  channel: RealtimeChannel;
  received: NotificationPayload[];
  subscribedCount: () => number;
  statuses: string[];
}

/** Subscribes to the private channel of `userId` and collects its notifications. */
export function subscribeFeed(client: SupabaseClient, userId: string): Feed {
  const received: NotificationPayload[] = [];
  const statuses: string[] = [];
  const channel = client.channel(`user:${userId}`, { config: { private: true } });
  channel.on('broadcast', { event: 'notification' }, (message) => received.push(message.payload as NotificationPayload));
  channel.subscribe((status) => statuses.push(status));
  return { channel, received, statuses, subscribedCount: () => statuses.filter((s) => s === 'SUBSCRIBED').length };
}

type Maybe<T> = T | undefined | null | false;

export async function eventually<T>(probe: () => Maybe<T> | Promise<Maybe<T>>, what: string, limitMs = 15_000): Promise<T> {
  const until = Date.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > until) throw new Error(`never happened: ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** A TCP relay in front of the gateway that can cut every connection and refuse new ones, like a lost network. */
export async function cuttableRelay() {
  const target = new URL(backendEnv().url);
  const sockets = new Set<net.Socket>();
  let down = false;
  const server = net.createServer((incoming) => {
    if (down) {
      incoming.destroy();
      return;
    }
    const outgoing = net.connect(Number(target.port), target.hostname);
    for (const s of [incoming, outgoing]) {
      sockets.add(s);
      s.on('close', () => sockets.delete(s));
      s.on('error', () => undefined);
    }
    incoming.pipe(outgoing);
    outgoing.pipe(incoming);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as net.AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    cut() {
      down = true;
      for (const s of sockets) s.destroy();
    },
    restore() {
      down = false;
    },
    close: () => new Promise<void>((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

/** The HTTP status the realtime endpoint answers a bare WebSocket upgrade with (101 when it accepts). */
export function upgradeStatus(query: string): Promise<number> {
  const url = `${backendEnv().url.replace(/^http/, 'ws')}/realtime/v1/websocket?${query}`;
  return new Promise((resolve, reject) => {
    const socket = new WebSocketImpl(url);
    socket.on('open', () => {
      socket.close();
      resolve(101);
    });
    socket.on('unexpected-response', (_request: unknown, response: { statusCode: number }) => {
      socket.terminate();
      resolve(response.statusCode);
    });
    socket.on('error', (error: Error) => reject(error));
  });
}

/** A bare realtime socket (protocol 1.0.0, anon key) that sends frames as given and collects what comes back. */
export async function rawRealtimeSocket(base = backendEnv().url) {
  const url = `${base.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${backendEnv().anonKey}&vsn=1.0.0`;
  const socket = new WebSocketImpl(url);
  const frames: Array<{ topic: string; event: string; ref: string | null; payload: Record<string, unknown> }> = [];
  let closed = false;
  socket.on('message', (data: Buffer) => frames.push(JSON.parse(data.toString())));
  socket.on('close', () => { closed = true; });
  socket.on('error', () => undefined);
  await new Promise<void>((resolve, reject) => {
    socket.on('open', () => resolve());
    socket.on('unexpected-response', () => reject(new Error('upgrade refused')));
  });
  return {
    frames,
    isClosed: () => closed,
    sendText: (text: string) => socket.send(text),
    send: (frame: object) => socket.send(JSON.stringify(frame)),
    close: () => socket.terminate(),
  };
}
