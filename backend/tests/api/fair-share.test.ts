// One account's reads, however heavy the limits let them be, never hold up another gym's requests.
import { backendEnv, ownerWithGym, raw, signUp } from './helpers';
import { sql } from './database';
import { eventually } from './live-client';
import { startOwnGateway } from './own-gateway';

describe('one caller cannot stall the others', () => {
  it('refuses with 400, before it runs, a read whose sibling embeds would produce too many rows', async () => {
    const { owner, gymId } = await ownerWithGym('Siblings');
    const categories = Array.from({ length: 990 }, (_, i) => ({ gym_id: gymId, name: `c${i}`, type: 'expense', sort_order: i }));
    const { error } = await owner.client.from('finance_categories').insert(categories);
    expect(error).toBeNull();
    const siblings = Array.from({ length: 15 }, (_, i) => `s${i}:finance_categories(name,sort_order,id,created_at)`);
    const heavy = await raw(`/rest/v1/finance_categories?select=${encodeURIComponent(`name,gyms(${siblings.join(',')})`)}`,
      { token: owner.accessToken });
    expect(heavy.status).toBe(400);
    expect((await heavy.json()).code).toBe('54000');
    // The same shape over a few rows stays readable.
    const light = await raw(`/rest/v1/finance_categories?select=${encodeURIComponent(`name,gyms(${siblings.join(',')})`)}&limit=2`,
      { token: owner.accessToken });
    expect(light.status).toBe(200);
    expect(await light.json()).toHaveLength(2);
  });

  it('lets a caller over its share of connections wait for itself while another gym is served', async () => {
    // A function that holds its connection, standing in for the heaviest read the limits allow.
    sql(`create or replace function public.test_hold_connection(p_seconds float) returns void language sql
         as $$ select pg_sleep(p_seconds) $$;
         grant execute on function public.test_hold_connection(float) to authenticated`);
    try {
      const hostile = await ownerWithGym('Hostile');
      const other = await ownerWithGym('Other');
      let hostileDone = 0;
      // Three turns of its share, well within how long a request may wait for the pool.
      const holds = Array.from({ length: 6 }, () =>
        hostile.owner.client.rpc('test_hold_connection', { p_seconds: 3 }).then((answer) => {
          hostileDone++;
          return answer;
        }));
      await eventually(() => Number(sql(`select count(*) from pg_stat_activity where query like '%test_hold_connection%'
        and state = 'active' and pid <> pg_backend_pid()`)) >= 2, 'the hostile calls to hold connections');
      const { data, error } = await other.owner.client.from('gyms').select('id');
      expect(error).toBeNull();
      expect(data).toEqual([{ id: other.gymId }]);
      expect(hostileDone).toBe(0);
      for (const answer of await Promise.all(holds)) expect(answer.error).toBeNull();
    } finally {
      sql('drop function if exists public.test_hold_connection(float)');
    }
  });

  it('drops a queued request whose client hung up, and refuses a caller with too many queued in the hosted shape', async () => {
    sql(`create or replace function public.test_hold_connection(p_seconds float) returns void language sql
         as $$ select pg_sleep(p_seconds) $$;
         grant execute on function public.test_hold_connection(float) to authenticated`);
    const gateway = await startOwnGateway(['--enable-fault-switch', '--pool-waiting-per-caller', '4']);
    const waiting = async () => (await (await fetch(`${gateway.url}/__faults`)).json()).pool_waiting as number;
    const held = () => Number(sql(`select count(*) from pg_stat_activity where state = 'active'
      and query like '%test_hold_connection%' and pid <> pg_backend_pid()`));
    try {
      const hostile = await ownerWithGym('Queued');
      const other = await ownerWithGym('Unqueued');
      const send = (token: string, route: string, signal?: AbortSignal) => fetch(`${gateway.url}${route}`, {
        method: route.includes('/rpc/') ? 'POST' : 'GET', signal,
        headers: { apikey: backendEnv().anonKey, Authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: route.includes('/rpc/') ? JSON.stringify({ p_seconds: 4 }) : undefined,
      });
      const hold = '/rest/v1/rpc/test_hold_connection';
      // Its share of the pool held, then as many queued as it may.
      const holds = [send(hostile.owner.accessToken, hold), send(hostile.owner.accessToken, hold)];
      await eventually(() => held() >= 2, 'the caller to hold its share');
      const leaving = new AbortController();
      const queued = Array.from({ length: 4 }, () => send(hostile.owner.accessToken, hold, leaving.signal).catch(() => 'aborted'));
      await eventually(async () => (await waiting()) >= 4, 'four requests to queue');

      const refusals = [await send(hostile.owner.accessToken, hold), await send(hostile.owner.accessToken, '/rest/v1/no_such_table')];
      for (const refused of refusals) {
        expect(refused.status).toBe(429);
        expect(refused.headers.get('retry-after')).toBe('1');
        expect(Object.keys(await refused.json()).sort()).toEqual(['code', 'details', 'hint', 'message']);
      }
      expect((await send(other.owner.accessToken, '/rest/v1/gyms?select=id')).status).toBe(200);
      expect((await send(other.owner.accessToken, '/rest/v1/no_such_table')).status).toBe(404);

      leaving.abort();
      await Promise.all(queued);
      // Long before the holds end, nothing waits for them any more.
      await eventually(async () => (await waiting()) === 0 && held() === 2, 'the abandoned requests to leave the queue', 3_000);
      for (const answer of await Promise.all(holds)) expect(answer.status).toBe(204);
    } finally {
      await gateway.stop();
      sql('drop function if exists public.test_hold_connection(float)');
    }
  });

  it('hands a freed connection to a caller holding none before the queued requests of one that just had it', async () => {
    // Calls that hold their connection until the test opens their gate.
    sql(`create table public.test_gates (key int primary key);
         create function public.test_wait_at_gate(p_key int) returns void language plpgsql security definer as $$
         begin
           while not exists (select 1 from public.test_gates where key = p_key) loop perform pg_sleep(0.02); end loop;
         end $$;
         grant execute on function public.test_wait_at_gate(int) to authenticated`);
    const open = (key: number) => sql(`insert into public.test_gates values (${key}) on conflict do nothing`);
    const waitingForConnections = async () =>
      (await (await fetch(`${backendEnv().url}/__faults`)).json()).pool_waiting as number;
    const answers: Promise<{ error: unknown }>[] = [];
    try {
      const heavy = await Promise.all(Array.from({ length: 8 }, (_, i) => signUp(`heavy${i}`)));
      const light = await ownerWithGym('Light');
      // Eight callers hold every connection, and each has a second call queued behind its first.
      heavy.forEach((h, i) => answers.push(h.client.rpc('test_wait_at_gate', { p_key: i }).then((a) => a)));
      await eventually(() => Number(sql(`select count(*) from pg_stat_activity where state = 'active'
        and query like '%test_wait_at_gate%' and pid <> pg_backend_pid()`)) >= 8, 'every connection held at a gate');
      heavy.forEach((h, i) => answers.push(h.client.rpc('test_wait_at_gate', { p_key: 100 + i }).then((a) => a)));
      await eventually(async () => (await waitingForConnections()) >= 8, 'the second calls to queue');
      let read: { data: unknown; error: unknown } | undefined;
      void light.owner.client.from('gyms').select('id').then((r) => { read = r; });
      await eventually(async () => (await waitingForConnections()) >= 9, 'the read to queue behind them');

      // The first heavy call ends; its caller now holds none too, but was served last and queued first.
      open(0);
      // Well within the calls' statement timeout, which would free connections of its own.
      const answered = await eventually(() => read, 'the read to be served while the heavy caller waits at its gate', 5_000);
      expect(answered.error).toBeNull();
      expect(answered.data).toEqual([{ id: light.gymId }]);
    } finally {
      for (let i = 0; i < 8; i++) open(i), open(100 + i);
      for (const answer of await Promise.all(answers)) expect(answer.error).toBeNull();
      sql('drop function if exists public.test_wait_at_gate(int); drop table if exists public.test_gates');
    }
  });
});
