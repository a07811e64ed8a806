import { backendEnv, ownerWithGym, raw } from './helpers';
import { startOwnGateway } from './own-gateway';

const arm = (spec: object) =>
  fetch(`${backendEnv().url}/__faults`, { method: 'POST', body: JSON.stringify(spec) });

describe('fault switch', () => {
  afterEach(async () => {
    await fetch(`${backendEnv().url}/__faults`, { method: 'DELETE' });
  });

  it('answers 503 for the next N matching requests, then recovers; other paths are untouched', async () => {
    const { owner } = await ownerWithGym('Fault');
    expect((await arm({ path: '/rest/v1/gyms', mode: '503', count: 2 })).status).toBe(204);
    const statuses: number[] = [];
    for (let i = 0; i < 3; i++) statuses.push((await raw('/rest/v1/gyms?select=id', { token: owner.accessToken })).status);
    expect(statuses).toEqual([503, 503, 200]);
    expect((await raw('/rest/v1/profiles?select=id', { token: owner.accessToken })).status).toBe(200);
  });

  it('drops the connection or holds the answer back', async () => {
    const { owner } = await ownerWithGym('Drop');
    const token = owner.accessToken;
    await arm({ path: '/rest/v1/profiles', mode: 'drop', count: 1 });
    await expect(raw('/rest/v1/profiles?select=id', { token })).rejects.toThrow();
    expect((await raw('/rest/v1/profiles?select=id', { token })).status).toBe(200);

    await arm({ path: '/rest/v1/profiles', mode: 'delay', delay_ms: 5000, count: 1 });
    await expect(raw('/rest/v1/profiles?select=id', { token, signal: AbortSignal.timeout(300) })).rejects.toThrow();
  });

  it('refuses malformed fault specs', async () => {
    for (const spec of [{ mode: '503' }, { path: '/x', mode: 'explode' }, { path: '/x', mode: '503', count: 0 }]) {
      expect((await arm(spec)).status).toBe(400);
    }
  });

  it('does not exist unless the gateway is started with its flag', async () => {
    const { url, stop } = await startOwnGateway();
    try {
      expect((await fetch(`${url}/health`)).status).toBe(200);
      const faults = await fetch(`${url}/__faults`, { method: 'POST', body: '{"path":"/","mode":"503"}' });
      expect(faults.status).toBe(404);
      expect((await fetch(`${url}/health`)).status).toBe(200);
    } finally {
      await stop();
    }
  });
});

describe('CORS', () => {
  it('answers preflights and exposes the headers the client reads', async () => {
    const origin = 'app://korvane';
    const preflight = await fetch(`${backendEnv().url}/rest/v1/gyms`, {
      method: 'OPTIONS',
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'apikey, authorization, content-type, prefer, x-client-info, x-supabase-api-version',
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe(origin);
    const allowed = preflight.headers.get('access-control-allow-headers')!;
    for (const h of ['apikey', 'authorization', 'content-type', 'prefer', 'x-client-info', 'x-supabase-api-version']) {
      expect(allowed).toContain(h);
    }
    const signup = await fetch(`${backendEnv().url}/auth/v1/token?grant_type=password`, {
      method: 'POST',
      headers: { Origin: origin, apikey: backendEnv().anonKey, 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'nobody@example.test', password: 'x' }),
    });
    expect(signup.headers.get('x-supabase-api-version')).toBe('2024-01-01');
    const exposed = signup.headers.get('access-control-expose-headers')!;
    expect(exposed).toContain('X-Supabase-Api-Version');
    expect(exposed).toContain('Content-Range');
  });
});
