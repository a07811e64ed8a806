// The weekly finance summary the database sends on its own schedule.
import { randomUUID } from 'node:crypto';
import { addMember, ownerWithGym, signUp } from './helpers';
import { sql } from './database';

describe('weekly finance summary', () => {
  it('is scheduled inside the database', () => {
    expect(sql("select schedule || ' ' || command from cron.job where jobname = 'finance-weekly-summary'"))
      .toBe('0 8 * * 1 select app_private.send_finance_weekly_summaries()');
  });

  it('tells owners and admins the week\'s income and expense once, unless they switched it off', async () => {
    const { owner, gymId } = await ownerWithGym('Summary');
    const admin = await signUp('SumAdmin');
    const quiet = await signUp('QuietAdmin');
    const practitioner = await signUp('SumPrac');
    await addMember(owner, gymId, admin, 'admin');
    await addMember(owner, gymId, quiet, 'admin');
    await addMember(owner, gymId, practitioner, 'practitioner');
    sql(`update profiles set notification_prefs = '{"finance_weekly_summary": false}' where id = '${quiet.id}'`);
    sql(`update gyms set currency = 'EUR', timezone = 'UTC' where id = '${gymId}'`);
    const income = randomUUID();
    const expense = randomUUID();
    sql(`insert into finance_categories (id, gym_id, name, type) values ('${income}', '${gymId}', 'Dues', 'income'),
         ('${expense}', '${gymId}', 'Rent', 'expense')`);
    // A Monday long past, so no other test's rows fall in its week (03-04 .. 03-10); 03-03 and 03-11 lie outside.
    const row = (category: string, amount: number, day: string) =>
      `('${gymId}', '${category}', ${amount}, '${owner.id}', '${day}')`;
    sql(`insert into gym_finances (gym_id, category_id, amount, recorded_by, transaction_date) values
         ${row(income, 100.5, '2019-03-04')}, ${row(income, 20, '2019-03-10')}, ${row(expense, 40, '2019-03-07')},
         ${row(income, 999, '2019-03-03')}, ${row(expense, 999, '2019-03-11')}`);
    const run = () => sql("select app_private.send_finance_weekly_summaries('2019-03-11 08:00+00')");
    expect(Number(run())).toBeGreaterThanOrEqual(1);
    run();

    const received = (id: string) => JSON.parse(sql(`select coalesce(json_agg(data), '[]') from notifications
      where profile_id = '${id}' and type = 'finance_weekly_summary'`));
    const summary = { gymName: expect.stringContaining('Summary gym'), income: 120.5, expense: 40, currency: 'EUR' };
    expect(received(owner.id)).toEqual([summary]);
    expect(received(admin.id)).toEqual([summary]);
    expect(received(quiet.id)).toEqual([]);
    expect(received(practitioner.id)).toEqual([]);
  });
});
