// One account's reads, however heavy the limits let them be, never hold up another gym's requests.
import { ownerWithGym, raw } from './helpers';
import { sql } from './database';
import { eventually } from './live-client';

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
      const holds = Array.from({ length: 10 }, () =>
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
});
