-- The weekly finance summary: a timed notification, run inside the database by pg_cron so that a hosted and a
-- local deployment send it alike. Each gym's owners and admins get the income and expense of the seven days
-- before the run (in the gym's own time zone), unless they switched the notification off.
create extension if not exists pg_cron;

-- One summary per gym and week, however often the job runs.
create table app_private.finance_summaries_sent (
  gym_id uuid not null references public.gyms (id) on delete cascade,
  week_start date not null,
  sent_at timestamptz not null default now(),
  primary key (gym_id, week_start)
);

create function app_private.send_finance_weekly_summaries(p_at timestamptz default now()) returns integer
language plpgsql security definer set search_path = public
as $$
declare
  g record;
  v_sent integer := 0;
begin
  for g in
    select gy.id, gy.name, gy.currency,
           (p_at at time zone coalesce(nullif(gy.timezone, ''), 'UTC'))::date - 7 as week_start
    from public.gyms gy
  loop
    continue when not exists (select 1 from public.gym_finances f
                              where f.gym_id = g.id and f.transaction_date >= g.week_start
                                and f.transaction_date < g.week_start + 7);
    insert into app_private.finance_summaries_sent (gym_id, week_start) values (g.id, g.week_start)
    on conflict do nothing;
    continue when not found;
    perform app_private.notify_profiles(
      app_private.gym_admin_ids(g.id, '{}'),
      'finance_weekly_summary',
      (select jsonb_build_object(
                'gymName', g.name,
                'income', coalesce(sum(f.amount) filter (where c.type = 'income'), 0),
                'expense', coalesce(sum(f.amount) filter (where c.type = 'expense'), 0),
                'currency', g.currency)
       from public.gym_finances f
       join public.finance_categories c on c.id = f.category_id
       where f.gym_id = g.id and f.transaction_date >= g.week_start and f.transaction_date < g.week_start + 7));
    v_sent := v_sent + 1;
  end loop;
  return v_sent;
end
$$;
revoke all on function app_private.send_finance_weekly_summaries(timestamptz) from public, authenticated;

-- Mondays at 08:00 UTC, for the seven days before each gym's own date at that moment.
select cron.schedule('finance-weekly-summary', '0 8 * * 1', 'select app_private.send_finance_weekly_summaries()');
