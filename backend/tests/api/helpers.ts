import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { sql } from './database';
import { testInstance } from './instance';

export function backendEnv() {
  const instance = testInstance();
  const values: Record<string, string> = {};
  for (const line of readFileSync(path.join(instance.dir, 'backend.env'), 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) values[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return { url: instance.url, anonKey: values.BACKEND_ANON_KEY, secret: values.BACKEND_JWT_SECRET };
}

// Node 20 has no WebSocket; these tests never open the realtime channel.
class NoWebSocket {
  constructor() {
    throw new Error('realtime is not used by these tests');
  }
}

/** A client of the suite's gateway, or of the one at `url`. */
export function newClient(options: { flowType?: 'pkce' | 'implicit'; url?: string } = {}): SupabaseClient {
  const { url: suiteUrl, anonKey } = backendEnv();
  const { url = suiteUrl, ...auth } = options;
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, ...auth },
    realtime: { transport: NoWebSocket as unknown as typeof WebSocket },
  });
}

export function uniqueEmail(label: string): string {
  return `${label}-${randomUUID().slice(0, 8)}@example.test`;
}

export interface TestUser {
  client: SupabaseClient;
  id: string;
  email: string;
  password: string;
  accessToken: string;
}

export async function signUp(label: string, fullName = label): Promise<TestUser> {
  const client = newClient();
  const email = uniqueEmail(label);
  const password = 'correct horse 1';
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { full_name: fullName } } });
  if (error || !data.session || !data.user) throw error ?? new Error('no session');
  return { client, id: data.user.id, email, password, accessToken: data.session.access_token };
}

/** An owner with a fresh gym. */
export async function ownerWithGym(label: string) {
  const owner = await signUp(label);
  const { data: gymId, error } = await owner.client.rpc('create_gym', {
    p_name: `${label} gym ${randomUUID().slice(0, 6)}`,
    p_is_public: false,
  });
  if (error) throw error;
  return { owner, gymId: gymId as string };
}

/**
 * Adds `user` to the gym. A pending staff membership is the owner's invitation, written by the owner; every
 * other membership is one the server writes (an accepted invitation, a join request and its answer), so it is
 * written here as the server, without the notifications those steps send.
 */
export async function addMember(owner: TestUser, gymId: string, user: TestUser, role: string, status = 'active') {
  const id = randomUUID();
  if (status === 'pending' && role !== 'client') {
    const { error } = await owner.client
      .from('gym_memberships')
      .insert({ id, gym_id: gymId, profile_id: user.id, role, status, joined_at: new Date().toISOString() });
    if (error) throw error;
    return id;
  }
  // A join request is the person's own act: the server writes it on their behalf.
  const actor = role === 'client' ? user.id : owner.id;
  sql(`select set_config('request.jwt.claim.sub', '${actor}', true);
       insert into gym_memberships (id, gym_id, profile_id, role, status) values ('${id}', '${gymId}', '${user.id}', '${role}', '${status}')`);
  return id;
}

export function signJwt(claims: Record<string, unknown>, secret = backendEnv().secret): string {
  const enc = (v: unknown) => Buffer.from(JSON.stringify(v)).toString('base64url');
  const input = `${enc({ alg: 'HS256', typ: 'JWT' })}.${enc(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

/** A raw request to the gateway with the anon key, for what the client library cannot send. */
export async function raw(pathAndQuery: string, init: RequestInit & { token?: string } = {}) {
  const { url, anonKey } = backendEnv();
  const headers = new Headers(init.headers);
  headers.set('apikey', anonKey);
  if (init.token) headers.set('Authorization', `Bearer ${init.token}`);
  return fetch(`${url}${pathAndQuery}`, { ...init, headers, redirect: 'manual' });
}
