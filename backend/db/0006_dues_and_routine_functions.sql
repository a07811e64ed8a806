-- Queued server functions of dues and routines; each is safe to replay.

-- The date n periods after d; month steps keep the day, or the month's last day when it is shorter.
create function app_private.add_dues_periods(p_date date, p_period text, p_n integer) returns date
language sql immutable
as $$
  select case p_period
    when 'weekly' then p_date + 7 * p_n
    when 'monthly' then (p_date + make_interval(months => p_n))::date
    when 'quarterly' then (p_date + make_interval(months => 3 * p_n))::date
    when 'yearly' then (p_date + make_interval(months => 12 * p_n))::date
  end
$$;

-- The due date after p_due on the schedule anchored at p_cycle_start (always counted from the anchor).
create function app_private.advance_dues_date(p_cycle_start date, p_period text, p_due date) returns date
language plpgsql immutable
as $$
declare
  target date := app_private.add_dues_periods(p_due, p_period, 1);
  months integer := case p_period when 'monthly' then 1 when 'quarterly' then 3 when 'yearly' then 12 end;
  k integer;
begin
  if p_period = 'weekly' then
    k := greatest(1, (target - p_cycle_start) / 7);
  else
    k := greatest(1, ((extract(year from target)::int * 12 + extract(month from target)::int)
                      - (extract(year from p_cycle_start)::int * 12 + extract(month from p_cycle_start)::int)) / months);
  end if;
  while app_private.add_dues_periods(p_cycle_start, p_period, k) < target loop
    k := k + 1;
  end loop;
  while k > 1 and app_private.add_dues_periods(p_cycle_start, p_period, k - 1) >= target loop
    k := k - 1;
  end loop;
  return app_private.add_dues_periods(p_cycle_start, p_period, k);
end
$$;

-- True when the key is new; a replay finds it taken and must apply nothing.
create function app_private.claim_idempotency_key(p_key uuid, p_function text) returns boolean
language plpgsql security definer set search_path = public
as $$
begin
  if p_key is null then
    raise exception using errcode = '22004', message = 'p_idempotency_key is required';
  end if;
  insert into public.payment_idempotency_keys (key, function_name, created_by) values (p_key, p_function, auth.uid())
  on conflict (key) do nothing;
  return found;
end
$$;

create function app_private.check_income_category(p_gym_id uuid, p_category_id uuid) returns void
language plpgsql stable security definer set search_path = public
as $$
begin
  if not exists (select 1 from public.finance_categories
                 where id = p_category_id and gym_id = p_gym_id and type = 'income') then
    raise exception using errcode = '22023', message = 'CATEGORY_NOT_FOUND';
  end if;
end
$$;

create function app_private.check_amount(p_amount numeric) returns void
language plpgsql immutable
as $$
begin
  if p_amount is null or p_amount <= 0 or p_amount > 1000000000 then
    raise exception using errcode = '22023', message = 'INVALID_AMOUNT';
  end if;
end
$$;

create function public.register_dues_payment(
  p_billing_id uuid, p_amount numeric, p_category_id uuid, p_paid_on date, p_idempotency_key uuid
) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  plan public.gym_member_billing;
begin
  select * into plan from public.gym_member_billing where id = p_billing_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = 'DUES_PLAN_NOT_FOUND';
  end if;
  if not app_private.is_gym_admin(plan.gym_id) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  if not app_private.claim_idempotency_key(p_idempotency_key, 'register_dues_payment') then
    return;
  end if;
  perform app_private.check_amount(p_amount);
  perform app_private.check_income_category(plan.gym_id, p_category_id);
  if p_paid_on is null then
    raise exception using errcode = '22004', message = 'p_paid_on is required';
  end if;
  insert into public.gym_finances (id, gym_id, category_id, amount, currency, client_id, recorded_by, transaction_date,
                                   source)
  values (p_idempotency_key, plan.gym_id, p_category_id, p_amount, plan.currency, plan.profile_id, uid, p_paid_on, 'dues');
  update public.gym_member_billing
  set paid_through = app_private.advance_dues_date(cycle_start, period, coalesce(paid_through, cycle_start))
  where id = plan.id;
end
$$;

create function public.create_dues_plan_with_first_payment(
  p_billing_id uuid, p_gym_id uuid, p_profile_id uuid, p_amount numeric, p_currency text, p_period text,
  p_cycle_start date, p_category_id uuid, p_idempotency_key uuid
) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  plan public.gym_member_billing;
begin
  if not app_private.is_gym_admin(p_gym_id) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  select * into plan from public.gym_member_billing where id = p_billing_id for update;
  if found and (plan.gym_id <> p_gym_id or plan.profile_id <> p_profile_id) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  if not app_private.claim_idempotency_key(p_idempotency_key, 'create_dues_plan_with_first_payment') then
    return;
  end if;
  perform app_private.check_amount(p_amount);
  perform app_private.check_income_category(p_gym_id, p_category_id);
  if p_period is null or p_period not in ('weekly', 'monthly', 'quarterly', 'yearly') then
    raise exception using errcode = '22023', message = 'INVALID_PERIOD';
  end if;
  if p_currency is null or p_currency !~ '^[A-Z]{3}$' then
    raise exception using errcode = '22023', message = 'INVALID_CURRENCY';
  end if;
  if p_cycle_start is null then
    raise exception using errcode = '22004', message = 'p_cycle_start is required';
  end if;
  insert into public.gym_member_billing (id, gym_id, profile_id, amount, currency, period, cycle_start, status)
  values (p_billing_id, p_gym_id, p_profile_id, p_amount, p_currency, p_period, p_cycle_start, 'active')
  on conflict (id) do update set amount = excluded.amount, currency = excluded.currency, period = excluded.period,
    cycle_start = excluded.cycle_start;
  insert into public.gym_finances (id, gym_id, category_id, amount, currency, client_id, recorded_by, transaction_date,
                                   source)
  values (p_idempotency_key, p_gym_id, p_category_id, p_amount, p_currency, p_profile_id, uid, p_cycle_start, 'dues');
  update public.gym_member_billing
  set paid_through = app_private.advance_dues_date(cycle_start, period, coalesce(paid_through, cycle_start))
  where id = p_billing_id;
end
$$;

-- The first run of 1 to 9 digits of a reps text, or 0.
create function app_private.parse_target_reps(p_reps text) returns integer
language sql immutable
as $$ select coalesce((regexp_match(coalesce(p_reps, ''), '[0-9]{1,9}'))[1]::integer, 0) $$;

create function public.update_routine_with_days(p_routine_id uuid, p_patch jsonb, p_days jsonb) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  r public.routines;
  day jsonb;
  ex jsonb;
  st jsonb;
  set_no integer;
begin
  select * into r from public.routines where id = p_routine_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = 'ROUTINE_NOT_FOUND';
  end if;
  if not (app_private.is_gym_admin(r.gym_id) or (r.trainer_id = uid and app_private.has_gym_role(r.gym_id,
          array['owner', 'admin', 'practitioner', 'trainer']))) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  if p_patch is not null and jsonb_typeof(p_patch) = 'object' then
    update public.routines set
      name = case when p_patch ? 'name' then p_patch ->> 'name' else name end,
      client_id = case when p_patch ? 'clientId' then (p_patch ->> 'clientId')::uuid else client_id end,
      is_template = case when p_patch ? 'isTemplate' then (p_patch ->> 'isTemplate')::boolean else is_template end,
      created_as_gym_admin = case when p_patch ? 'createdAsGymAdmin' then (p_patch ->> 'createdAsGymAdmin')::boolean
                                  else created_as_gym_admin end,
      trainer_id = case when p_patch ? 'trainerId' then (p_patch ->> 'trainerId')::uuid else trainer_id end,
      updated_at = now()
    where id = p_routine_id;
  end if;
  if p_days is null or jsonb_typeof(p_days) = 'null' then
    return;
  end if;
  if jsonb_typeof(p_days) <> 'array' then
    raise exception using errcode = '22023', message = 'p_days must be a list';
  end if;

  -- Sets of exercises sent without their sets are kept as stored.
  create temporary table kept_sets on commit drop as
    select s.* from public.exercise_sets s
    join public.exercises e on e.id = s.exercise_id
    join public.routine_days d on d.id = e.routine_day_id
    where d.routine_id = p_routine_id;
  delete from public.routine_days where routine_id = p_routine_id;

  for day in select value from jsonb_array_elements(p_days) loop
    insert into public.routine_days (id, routine_id, day_name, weekday, "order")
    values ((day ->> 'id')::uuid, p_routine_id, day ->> 'dayName', (day ->> 'weekday')::integer,
            (day ->> 'order')::integer);
    for ex in select value from jsonb_array_elements(coalesce(day -> 'exercises', '[]'::jsonb)) loop
      insert into public.exercises (id, routine_day_id, name, youtube_url, sets, reps, weight, rest_seconds, target_rpe,
                                    notes, "order")
      values ((ex ->> 'id')::uuid, (day ->> 'id')::uuid, ex ->> 'name', ex ->> 'youtubeUrl', (ex ->> 'sets')::integer,
              ex ->> 'reps', ex ->> 'weight', (ex ->> 'restSeconds')::integer, (ex ->> 'targetRpe')::integer,
              ex ->> 'notes', (ex ->> 'order')::integer);
      if ex ? 'exerciseSets' and jsonb_typeof(ex -> 'exerciseSets') = 'array' then
        set_no := 0;
        for st in select value from jsonb_array_elements(ex -> 'exerciseSets') loop
          set_no := set_no + 1;
          insert into public.exercise_sets (id, exercise_id, set_number, reps, target_reps, target_weight, target_rpe,
                                            rest_seconds, set_type, notes)
          values ((st ->> 'id')::uuid, (ex ->> 'id')::uuid, set_no, st ->> 'reps',
                  app_private.parse_target_reps(st ->> 'reps'), st ->> 'weight', (st ->> 'targetRpe')::integer,
                  (st ->> 'restSeconds')::integer, coalesce(st ->> 'setType', 'working'), st ->> 'notes');
        end loop;
      else
        insert into public.exercise_sets select * from kept_sets k where k.exercise_id = (ex ->> 'id')::uuid;
      end if;
    end loop;
  end loop;
  drop table kept_sets;
end
$$;

create function public.assign_template_to_client(p_template_id uuid, p_client_id uuid, p_new_routine_id uuid)
returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  t public.routines;
  d record;
  e record;
  new_day uuid;
  new_ex uuid;
begin
  if exists (select 1 from public.routines where id = p_new_routine_id) then
    return;  -- already applied
  end if;
  select * into t from public.routines where id = p_template_id;
  if not found then
    raise exception using errcode = 'P0002', message = 'TEMPLATE_NOT_FOUND';
  end if;
  if not t.is_template then
    raise exception using errcode = '22023', message = 'NOT_A_TEMPLATE';
  end if;
  if not app_private.is_gym_staff(t.gym_id) then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  if not exists (select 1 from public.gym_memberships where gym_id = t.gym_id and profile_id = p_client_id) then
    raise exception using errcode = '22023', message = 'CLIENT_NOT_IN_GYM';
  end if;
  update public.routines set is_active = false
  where client_id = p_client_id and gym_id = t.gym_id and is_active;
  insert into public.routines (id, trainer_id, client_id, gym_id, name, is_active, is_template, created_as_gym_admin,
                               progression_type)
  values (p_new_routine_id, uid, p_client_id, t.gym_id, t.name, true, false, app_private.is_gym_admin(t.gym_id),
          t.progression_type);
  for d in select * from public.routine_days where routine_id = t.id order by "order" loop
    insert into public.routine_days (routine_id, day_name, weekday, "order")
    values (p_new_routine_id, d.day_name, d.weekday, d."order") returning id into new_day;
    for e in select * from public.exercises where routine_day_id = d.id order by "order" loop
      insert into public.exercises (routine_day_id, name, youtube_url, sets, reps, weight, rest_seconds, target_rpe,
                                    notes, "order")
      values (new_day, e.name, e.youtube_url, e.sets, e.reps, e.weight, e.rest_seconds, e.target_rpe, e.notes, e."order")
      returning id into new_ex;
      insert into public.exercise_sets (exercise_id, set_number, reps, target_reps, target_weight, target_rpe,
                                        rest_seconds, set_type, notes)
      select new_ex, s.set_number, s.reps, s.target_reps, s.target_weight, s.target_rpe, s.rest_seconds, s.set_type,
             s.notes
      from public.exercise_sets s where s.exercise_id = e.id;
    end loop;
  end loop;
end
$$;

revoke execute on all functions in schema public from public;
grant execute on all functions in schema public to authenticated;
