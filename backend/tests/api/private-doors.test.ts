// What belongs to one user stays theirs: notifications, redirects, reset links, passwords and sessions.
import { statSync } from 'node:fs';
import path from 'node:path';
import { backendEnv, newClient, raw, signUp, uniqueEmail } from './helpers';
import { sql } from './database';
import { eventually, rawRealtimeSocket } from './live-client';
import { testInstance } from './instance';

const callback = 'com.bramblewicks.korvane.gym.desktop://auth/callback';

async function restStatus(token: string) {
  return (await raw('/rest/v1/profiles?select=id', { token })).status;
}

describe('private things stay private', () => {
  it('delivers nothing on a user\'s topic joined as public with only the anon key', async () => {
    const victim = await signUp('Watched');
    const socket = await rawRealtimeSocket();
    try {
      socket.send({ topic: `realtime:user:${victim.id}`, event: 'phx_join', ref: '1', payload: { config: {} } });
      socket.send({ topic: `realtime:user:${victim.id}`, event: 'phx_join', ref: '2', payload: { config: { private: false } } });
      sql(`select realtime.send('{"id":"secret"}'::jsonb, 'notification', 'user:${victim.id}')`);
      await new Promise((r) => setTimeout(r, 300));
      socket.send({ topic: 'phoenix', event: 'heartbeat', ref: 'last', payload: {} });
      await eventually(() => socket.frames.find((f) => f.ref === 'last'), 'the heartbeat answer');
      expect(socket.frames.filter((f) => f.event === 'broadcast')).toEqual([]);
      const replies = socket.frames.filter((f) => f.ref === '1' || f.ref === '2');
      expect(replies.map((f) => (f.payload as { status: string }).status)).toEqual(['error', 'error']);
    } finally {
      socket.close();
    }
  });

  it('refuses return addresses that carry line breaks or only look like an allowed one', async () => {
    const injected = `${callback}%0d%0aSet-Cookie:%20stolen=1%0d%0a%0d%0a<script>x</script>`;
    const paths = [
      `/auth/v1/verify?type=recovery&token=abc&redirect_to=${injected}`,
      `/auth/v1/authorize?provider=google&code_challenge=${'a'.repeat(43)}&code_challenge_method=s256&redirect_to=${injected}`,
    ];
    for (const p of paths) {
      const answer = await fetch(`${backendEnv().url}${p}`, { redirect: 'manual' });
      expect(answer.status, p).toBe(400);
      expect(answer.headers.get('set-cookie'), p).toBeNull();
      expect(answer.headers.get('location'), p).toBeNull();
    }
  });

  it('keeps the log with the reset links readable by the backend\'s user only', () => {
    const mode = statSync(path.join(testInstance().dir, 'backend.log')).mode;
    expect(mode & 0o077).toBe(0);
  });

  it('slows a burst of wrong passwords, the right one included, until the wait is over', async () => {
    const user = await signUp('Guessed');
    const guesses = await Promise.all(Array.from({ length: 12 }, (_, i) =>
      newClient().auth.signInWithPassword({ email: user.email, password: `wrong-${i}` })));
    const statuses = guesses.map((g) => (g.error as { status?: number }).status);
    expect(statuses.filter((s) => s === 429).length).toBeGreaterThan(0);
    const right = await raw('/auth/v1/token?grant_type=password', {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: user.email, password: user.password }),
    });
    expect(right.status).toBe(429);
    const wait = Number(right.headers.get('retry-after'));
    expect(wait).toBeGreaterThan(0);
    expect(wait).toBeLessThanOrEqual(30);
    await new Promise((r) => setTimeout(r, wait * 1000));
    expect((await newClient().auth.signInWithPassword({ email: user.email, password: user.password })).error).toBeNull();
    // Another account is not held up by these guesses.
    const other = await signUp('Bystander');
    expect((await newClient().auth.signInWithPassword({ email: other.email, password: other.password })).error).toBeNull();
  });

  it('lets a user who never failed sign in while the same address guesses at many other accounts', async () => {
    const user = await signUp('Unbothered');
    const password = (email: string, pw: string) => raw('/auth/v1/token?grant_type=password', {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password: pw }),
    });
    for (let i = 0; i < 60; i++) {
      expect((await password(uniqueEmail(`guess${i}`), 'wrong password')).status).toBe(400);
    }
    for (let i = 0; i < 10; i++) expect((await password(user.email, user.password)).status, `sign-in ${i}`).toBe(200);
  });
});

describe('sessions end for good', () => {
  it('ends the whole session when a used refresh token comes back', async () => {
    const user = await signUp('Leaked');
    const owner = newClient();
    const signIn = await owner.auth.signInWithPassword({ email: user.email, password: user.password });
    const leaked = signIn.data.session!.refresh_token;
    const refreshed = await owner.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    const current = refreshed.data.session!;

    const thief = await newClient().auth.refreshSession({ refresh_token: leaked });
    expect(thief.error).not.toBeNull();
    expect((await newClient().auth.refreshSession({ refresh_token: current.refresh_token })).error).not.toBeNull();
    expect(await restStatus(current.access_token)).toBe(401);
  });

  it('ends the other sessions when the password changes', async () => {
    const user = await signUp('Changer');
    const elsewhere = await newClient().auth.signInWithPassword({ email: user.email, password: user.password });
    const stale = elsewhere.data.session!;
    expect((await user.client.auth.updateUser({ password: 'a-new-password' })).error).toBeNull();
    expect(await restStatus(stale.access_token)).toBe(401);
    expect((await newClient().auth.refreshSession({ refresh_token: stale.refresh_token })).error).not.toBeNull();
    expect(await restStatus(user.accessToken)).toBe(200);
  });

  it('refuses a signed-out or deleted account\'s access token on REST and RPC', async () => {
    const json = { 'content-type': 'application/json' };
    const createGym = (token: string) =>
      raw('/rest/v1/rpc/create_gym', { method: 'POST', headers: json, body: '{"p_name":"Ghost gym"}', token });

    const leaving = await signUp('SignedOut');
    expect((await leaving.client.auth.signOut({ scope: 'global' })).error).toBeNull();
    expect(await restStatus(leaving.accessToken)).toBe(401);
    expect((await createGym(leaving.accessToken)).status).toBe(401);

    const templates = (token: string, rows: unknown[]) =>
      raw('/rest/v1/gym_class_templates', { method: 'POST', headers: json, body: JSON.stringify(rows), token });
    const ghost = { id: crypto.randomUUID(), gym_id: crypto.randomUUID(), name: 'Ghost class', day_of_week: 1,
      start_time: '08:00', duration_min: 60, is_active: true, class_type: 'group' };
    for (const [label, rows] of [['a batch', [ghost]], ['an empty batch', []]] as const) {
      expect((await templates(leaving.accessToken, [...rows])).status, label).toBe(401);
    }

    const deleted = await signUp('Deleted');
    expect((await deleted.client.rpc('delete_account')).error).toBeNull();
    expect((await createGym(deleted.accessToken)).status).toBe(401);
    expect(sql("select count(*) from gyms where name = 'Ghost gym'")).toBe('0');
  });
});
