-- A pushed row that can never be accepted must be refused with a data error (class 22) or 42501, which the
-- sync engine counts and finally gives up on; check (23514) and unique (23505) violations would be retried forever.

-- Each table's own check constraints, evaluated before they would fire, raising 22023 instead.
do $$
declare
  t text;
  c record;
  body text;
begin
  foreach t in array array[
    'gyms', 'gym_memberships', 'gym_invite_codes', 'gym_class_templates', 'gym_class_instances', 'gym_class_bookings',
    'routine_days', 'finance_categories', 'gym_finances', 'gym_member_billing', 'gym_services',
    'gym_practitioner_availability', 'gym_practitioner_time_off', 'gym_service_patient_notes',
    'gym_service_patient_consents']
  loop
    body := '';
    for c in
      select conname, pg_get_expr(conbin, conrelid) as expr from pg_constraint
      where conrelid = format('public.%I', t)::regclass and contype = 'c' order by conname
    loop
      body := body || format(
        $f$
  if exists (select 1 from (select new.*) s where not ((%s) is not false)) then
    raise exception using errcode = '22023', message = %L, detail = %L;
  end if;$f$,
        c.expr, format('%s: %s', t, c.conname), c.expr);
    end loop;
    if body <> '' then
      execute format('create function app_private.%I() returns trigger language plpgsql as $fn$ begin %s
  return new;
end $fn$', 'validate_' || t, body);
      execute format('create trigger validate_row before insert or update on public.%I
                      for each row execute function app_private.%I()', t, 'validate_' || t);
    end if;
  end loop;
end
$$;

create function app_private.slug_taken(p_slug text, p_gym_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gyms where slug = p_slug and id <> p_gym_id) $$;

create function app_private.refuse_taken_slug() returns trigger
language plpgsql
as $$
begin
  if new.slug is distinct from old.slug and new.slug is not null and app_private.slug_taken(new.slug, new.id) then
    raise exception using errcode = '22023', message = format('slug "%s" is already in use', new.slug);
  end if;
  return new;
end
$$;
create trigger refuse_taken_slug before update on public.gyms
  for each row execute function app_private.refuse_taken_slug();

create function app_private.membership_exists(p_gym_id uuid, p_profile_id uuid, p_role text, p_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$
  select exists (select 1 from public.gym_memberships
                 where gym_id = p_gym_id and profile_id = p_profile_id and role = p_role and id <> p_id)
$$;

create function app_private.refuse_duplicate_membership() returns trigger
language plpgsql
as $$
begin
  if app_private.membership_exists(new.gym_id, new.profile_id, new.role, new.id) then
    raise exception using errcode = '22023', message = 'MEMBERSHIP_EXISTS',
      detail = 'this person already holds this role in the gym';
  end if;
  return new;
end
$$;
create trigger refuse_duplicate_membership before insert or update on public.gym_memberships
  for each row execute function app_private.refuse_duplicate_membership();
