// What a read answers: every type as PostgreSQL's own JSON would give it, within a size and a time.
import { backendEnv, ownerWithGym, raw } from './helpers';
import { sql } from './database';

describe('read answers', () => {
  it('write every column type as PostgreSQL’s own JSON does', async () => {
    sql(`create type public.test_mood as enum ('calm', 'tense');
         create domain public.test_positive as integer check (value > 0);
         create table public.test_value_kinds (
           id int primary key, t text, u uuid, i int, b bigint, s smallint, flag boolean, n numeric, n2 numeric(10,2),
           r real, d double precision, day date, at timestamptz, at3 timestamp(3) with time zone, local timestamp,
           clock time, zclock timetz, span interval, doc jsonb, raw json, bytes bytea, tags text[], nums int[],
           mood public.test_mood, pos public.test_positive, vc varchar(20), ch char(3));
         grant select on public.test_value_kinds to anon;
         insert into public.test_value_kinds values
           (1, 'plain', 'd3b07384-d113-4ec6-8a3b-1b2c3d4e5f60', 42, 9007199254740993, -7, true, 1.50, 3.10, 1.5, 1e300,
            '2026-12-17', '2026-12-17 23:35:08.354123+00', '2026-01-01 00:00:00.5+05:30', '2026-12-17 10:00', '08:00',
            '08:00+02', '1 day 02:03:04', '{"b": [1, 2.50], "a": null}', '{ "spaced" :  true }', '\\xdeadbeef',
            '{"a b","c\\"d",NULL}', '{1,2}', 'tense', 7, 'varying', 'ab'),
           (2, E'quote " backslash \\\\ newline \\n tab \\t bell \\x01 del \\x7f é 😀', null, null, null, null, false,
            'NaN', null, 'Infinity', '-0', 'infinity', '0044-03-15 12:00:00+00 BC', null, '10000-01-01 00:00', null, null,
            null, '[]', 'null', null, '{}', null, 'calm', null, null, null),
           (3, null, null, null, null, null, null, '-Infinity', null, 'NaN', 'Infinity', '0044-03-15 BC', 'infinity', null,
            '-infinity', null, null, null, null, null, null, null, null, null, null, null, null),
           (4, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
            null, null, null, null, null, null, null, null)`);
    try {
      const expected = JSON.parse(sql(`select json_agg(k order by id) from public.test_value_kinds k`));
      const answer = await raw('/rest/v1/test_value_kinds?order=id.asc');
      expect(answer.status).toBe(200);
      const text = await answer.text();
      expect(JSON.parse(text)).toEqual(expected);
      // Numbers keep their digits, which parsing would hide.
      expect(text).toContain('"n2":3.10');
      expect(text).toContain('"b":9007199254740993');

      const single = await raw('/rest/v1/test_value_kinds?id=eq.2&select=id,t,at,tags', {
        headers: { Accept: 'application/vnd.pgrst.object+json' },
      });
      const { id, t, at, tags } = expected[1];
      expect(await single.json()).toEqual({ id, t, at, tags });
    } finally {
      sql(`drop table if exists public.test_value_kinds; drop domain if exists public.test_positive;
           drop type if exists public.test_mood`);
    }
  });

  it('refuse an answer past the byte bound, whether its rows or one row’s embeds are too large, and keep serving', async () => {
    const hundredKilobyteNames = (gymId: string, count: number) =>
      sql(`insert into public.finance_categories (gym_id, name, type, sort_order)
           select '${gymId}', repeat('n', 100000) || i, 'expense', 1000 + i from generate_series(1, ${count}) i`);
    const wide = await ownerWithGym('Wide');
    hundredKilobyteNames(wide.gymId, 350);
    const nested = await ownerWithGym('Nested');
    hundredKilobyteNames(nested.gymId, 38);
    const siblings = Array.from({ length: 15 }, (_, i) => `s${i}:finance_categories(name,sort_order)`).join(',');
    const cases = [
      { what: 'rows', who: wide, query: `gym_id=eq.${wide.gymId}&select=name` },
      { what: 'embeds', who: nested, query: `gym_id=eq.${nested.gymId}&select=${encodeURIComponent(`name,gyms(${siblings})`)}&limit=4` },
    ];
    for (const c of cases) {
      const refused = await raw(`/rest/v1/finance_categories?${c.query}`, { token: c.who.owner.accessToken });
      expect(refused.status, c.what).toBe(400);
      const error = await refused.json();
      expect(error.code, c.what).toBe('54000');
      expect(error.message, c.what).toMatch(/answer would be larger than \d+ MiB/);
    }

    // Rows written but too many to send back: refused, and the change undone with it.
    const { error: writeError } = await wide.owner.client
      .from('finance_categories')
      .update({ archived: true })
      .eq('gym_id', wide.gymId)
      .select('name');
    expect(writeError?.code).toBe('54000');
    expect(sql(`select count(*) from public.finance_categories where gym_id = '${wide.gymId}' and archived`)).toBe('0');

    const { data, error } = await nested.owner.client.from('finance_categories').select('sort_order').eq('gym_id', nested.gymId)
      .gte('sort_order', 1000).order('sort_order').limit(3);
    expect(error).toBeNull();
    expect(data).toEqual([{ sort_order: 1001 }, { sort_order: 1002 }, { sort_order: 1003 }]);
    expect((await fetch(`${backendEnv().url}/health`)).status).toBe(200);
  });

  it('cancel a table read that works past the read limit, while a server function may run longer', async () => {
    sql(`create view public.test_slow_read as select 1 as id from pg_sleep(6);
         grant select on public.test_slow_read to authenticated;
         create function public.test_slow_call() returns int language sql as $$ select 1 from pg_sleep(6) $$;
         grant execute on function public.test_slow_call() to authenticated`);
    try {
      const { owner } = await ownerWithGym('Slow');
      const [read, call] = await Promise.all([
        raw('/rest/v1/test_slow_read', { token: owner.accessToken }),
        owner.client.rpc('test_slow_call'),
      ]);
      expect(read.status).toBe(500);
      const error = await read.json();
      expect(error.code).toBe('57014');
      expect(error.message).toContain('statement timeout');
      expect(call).toMatchObject({ error: null, data: 1 });
    } finally {
      sql('drop view if exists public.test_slow_read; drop function if exists public.test_slow_call()');
    }
  });
});
