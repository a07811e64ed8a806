-- Row rules that hold what the app promises by themselves: profiles open only through memberships their person
-- holds or asked for, practitioners read no member data beyond their own patients, seats and notes only for
-- patients the caller already sees, class bookings only marked as attendance, services never deleted, known time
-- zones, member patients edited only through their profile, and another gym's ids answered like any refusal.

-- Memberships: one's own, every one of the gyms one runs, and the staff of the gyms one works in.
drop policy memberships_read on public.gym_memberships;
create policy memberships_read on public.gym_memberships for select to authenticated
  using (profile_id = auth.uid()
         or gym_id in (select app_private.admin_gym_ids())
         or (role <> 'client' and gym_id in (select app_private.staff_gym_ids())));

-- Someone else's membership keeps its role, and an invitation or a join request stays pending until the person
-- accepts it (accept_staff_invite) or the admins answer it (approve_gym_member, reject_gym_member). So an
-- inactive membership is always one its person once held, and reactivating it makes nobody a member anew.
create or replace function app_private.guard_foreign_membership() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() or new.profile_id = auth.uid() then
    return new;
  end if;
  -- An upsert of a stored membership goes on as an update, checked below when it runs.
  if tg_op = 'INSERT' and not app_private.membership_exists(new.id)
     and (new.status <> 'pending' or new.role = 'client') then
    raise exception using errcode = '42501',
      message = 'a membership of someone else is made only by inviting them to a staff role';
  end if;
  if tg_op = 'UPDATE' then
    if new.role is distinct from old.role then
      raise exception using errcode = '42501', message = 'a membership of someone else keeps its role';
    end if;
    if new.status is distinct from old.status and 'pending' in (old.status, new.status) then
      raise exception using errcode = '42501',
        message = 'only the invited person accepts an invitation, and join requests are answered by approving them';
    end if;
  end if;
  return new;
end
$$;

-- A patient row opens its profile to the staff who see the patient, so it may point only at an active member.
create or replace function app_private.is_gym_member(p_gym_id uuid, p_profile_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gym_memberships m
                     where m.gym_id = p_gym_id and m.profile_id = p_profile_id and m.status = 'active') $$;

create index idx_gym_service_patients_profile_id on public.gym_service_patients (profile_id) where profile_id is not null;

-- A profile reaches the staff of a gym through a membership its person holds there (active, or inactive after
-- being active) and, for the gym's owners and admins, through their own pending join request; client memberships
-- only reach owners and admins. Patients linked to a member open the profile to those who see the patient.
-- Written as conditions on the rows, not as functions per row. "offset 0" keeps each condition a lookup of the
-- row's own memberships by index: without it the planner hashes every membership the reader may see, per request.
drop policy profiles_read on public.profiles;
create policy profiles_read on public.profiles for select to authenticated
  using (id = auth.uid()
         or exists (select 1 from public.gym_memberships m
                    where m.profile_id = profiles.id
                      and ((m.status in ('active', 'inactive') and m.role <> 'client'
                            and m.gym_id = any (array(select app_private.staff_gym_ids())))
                           or ((m.status in ('active', 'inactive') or m.role = 'client')
                               and m.gym_id = any (array(select app_private.admin_gym_ids()))))
                    offset 0)
         or exists (select 1 from public.gym_service_patients p where p.profile_id = profiles.id offset 0));
drop function app_private.can_see_profile(uuid);

-- Member data that no practitioner screen shows: class bookings, members' routines, trainer-client links, join codes.
drop policy class_bookings_read on public.gym_class_bookings;
drop policy class_bookings_update on public.gym_class_bookings;
create policy class_bookings_read on public.gym_class_bookings for select to authenticated
  using (profile_id = auth.uid()
         or exists (select 1 from public.gym_class_instances i
                    where i.id = gym_class_bookings.instance_id
                      and i.gym_id = any (array(select app_private.admin_gym_ids())) offset 0));
create policy class_bookings_update on public.gym_class_bookings for update to authenticated
  using (exists (select 1 from public.gym_class_instances i
                 where i.id = gym_class_bookings.instance_id
                   and i.gym_id = any (array(select app_private.admin_gym_ids())) offset 0))
  with check (exists (select 1 from public.gym_class_instances i
                 where i.id = gym_class_bookings.instance_id
                   and i.gym_id = any (array(select app_private.admin_gym_ids())) offset 0));

drop policy routines_read on public.routines;
create policy routines_read on public.routines for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or trainer_id = auth.uid() or client_id = auth.uid());
-- A routine's parts are read with the routine, through its own rule, looked up row by row by key.
drop policy routine_days_read on public.routine_days;
create policy routine_days_read on public.routine_days for select to authenticated
  using (exists (select 1 from public.routines r where r.id = routine_days.routine_id offset 0));
drop policy exercises_read on public.exercises;
create policy exercises_read on public.exercises for select to authenticated
  using (exists (select 1 from public.routine_days d where d.id = exercises.routine_day_id offset 0));
drop policy exercise_sets_read on public.exercise_sets;
create policy exercise_sets_read on public.exercise_sets for select to authenticated
  using (exists (select 1 from public.exercises e where e.id = exercise_sets.exercise_id offset 0));

drop policy professional_clients_read on public.professional_clients;
create policy professional_clients_read on public.professional_clients for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or professional_id = auth.uid() or client_id = auth.uid());

drop policy invite_codes_read on public.gym_invite_codes;
create policy invite_codes_read on public.gym_invite_codes for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()));

-- Shared notes: the same rule as before, with the consent read as rows the reader sees instead of a function per note.
drop policy patient_notes_read on public.gym_service_patient_notes;
create policy patient_notes_read on public.gym_service_patient_notes for select to authenticated
  using ((author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
         or ((gym_id in (select app_private.admin_gym_ids()) or patient_id in (select app_private.related_patient_ids()))
             and exists (select 1 from public.gym_service_patient_consents c
                         where c.patient_id = gym_service_patient_notes.patient_id
                           and c.gym_id = gym_service_patient_notes.gym_id and c.revoked_at is null offset 0)));

-- A note is added only on a patient of the same gym whom the author sees.
drop policy patient_notes_write on public.gym_service_patient_notes;
create policy patient_notes_insert on public.gym_service_patient_notes for insert to authenticated
  with check (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())
              and exists (select 1 from public.gym_service_patients p
                          where p.id = gym_service_patient_notes.patient_id and p.gym_id = gym_service_patient_notes.gym_id));
create policy patient_notes_update on public.gym_service_patient_notes for update to authenticated
  using (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
  with check (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())
              and exists (select 1 from public.gym_service_patients p
                          where p.id = gym_service_patient_notes.patient_id and p.gym_id = gym_service_patient_notes.gym_id));
create policy patient_notes_delete on public.gym_service_patient_notes for delete to authenticated
  using (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()));

-- A seat is booked by the gym's owners and admins for any of its patients, by a practitioner only for a patient
-- they already see (registered by them or seen in their sessions); a seat would otherwise make the patient theirs.
create function app_private.guard_seat_patient() returns trigger
language plpgsql security definer set search_path = public
as $$
declare uid uuid := auth.uid();
begin
  if uid is null or app_private.is_gym_admin(new.gym_id) then
    return new;
  end if;
  if not exists (select 1 from public.gym_service_patients p
                 where p.id = new.patient_id and p.gym_id = new.gym_id
                   and (p.created_by = uid or p.id in (select app_private.related_patient_ids()))) then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  return new;
end
$$;
create trigger guard_seat_patient before insert on public.gym_service_attendees
  for each row execute function app_private.guard_seat_patient();

-- Staff mark attendance, nothing else: attended or no-show, from the class's day on in the gym's zone; a
-- cancelled booking stays cancelled, and when it was cancelled is the server's.
create function app_private.guard_booking_status() returns trigger
language plpgsql set search_path = public
as $$
declare
  v_date date;
  v_zone text;
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  new.cancelled_at := old.cancelled_at;
  if new.status is not distinct from old.status then
    return new;
  end if;
  if old.status = 'cancelled' then
    raise exception using errcode = '42501', message = 'a cancelled booking stays cancelled';
  end if;
  if new.status not in ('attended', 'no_show') then
    raise exception using errcode = '42501', message = 'a booking is only marked attended or no-show';
  end if;
  select i.date, coalesce(nullif(g.timezone, ''), 'America/Argentina/Buenos_Aires') into v_date, v_zone
  from public.gym_class_instances i join public.gyms g on g.id = i.gym_id where i.id = old.instance_id;
  if v_date > (now() at time zone v_zone)::date then
    raise exception using errcode = '42501', message = 'attendance is marked from the day of the class on';
  end if;
  return new;
end
$$;
create trigger guard_booking_status before update on public.gym_class_bookings
  for each row execute function app_private.guard_booking_status();
alter table public.gym_class_bookings add constraint gym_class_bookings_cancelled_at_agrees
  check ((status = 'cancelled') = (cancelled_at is not null)) not valid;

-- Past appointments, packs and the agenda keep naming a service: it is deactivated, never deleted.
create function app_private.refuse_service_delete() returns trigger
language plpgsql
as $$
begin
  if app_private.is_client_write() then
    raise exception using errcode = '42501', message = 'a service is never deleted; deactivate it instead';
  end if;
  return old;
end
$$;
create trigger refuse_service_delete before delete on public.gym_services
  for each row execute function app_private.refuse_service_delete();

-- Every booking reads the gym's zone, so a zone PostgreSQL does not know is refused as data, by the same
-- conversion the bookings make (the zone list itself is slow to read). Null and empty keep meaning the default zone.
create function app_private.refuse_unknown_timezone() returns trigger
language plpgsql
as $$
begin
  if coalesce(new.timezone, '') <> '' and (tg_op = 'INSERT' or new.timezone is distinct from old.timezone) then
    begin
      perform now() at time zone new.timezone;
    exception when invalid_parameter_value then
      raise exception using errcode = '22023', message = 'UNKNOWN_TIMEZONE',
        detail = format('"%s" is not a known time zone', new.timezone);
    end;
  end if;
  return new;
end
$$;
create trigger refuse_unknown_timezone before insert or update on public.gyms
  for each row execute function app_private.refuse_unknown_timezone();

-- A member's patient row carries no details of its own (they come from the member's profile), and an external
-- patient's name and phone keep the app's limits. Values stored before the limits stay acceptable unchanged.
create function app_private.guard_patient_details() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and app_private.is_client_write() and old.profile_id is not null
     and (new.full_name, new.phone, new.email, new.notes) is distinct from (old.full_name, old.phone, old.email, old.notes) then
    raise exception using errcode = '42501', message = 'a member''s patient record is not edited';
  end if;
  if new.full_name is not null and (tg_op = 'INSERT' or new.full_name is distinct from old.full_name)
     and length(btrim(new.full_name)) not between 1 and 120 then
    raise exception using errcode = '22023', message = 'PATIENT_NAME_LENGTH',
      detail = 'a patient''s name has 1 to 120 characters';
  end if;
  if new.phone is not null and (tg_op = 'INSERT' or new.phone is distinct from old.phone)
     and length(btrim(new.phone)) not between 3 and 40 then
    raise exception using errcode = '22023', message = 'PATIENT_PHONE_LENGTH',
      detail = 'a patient''s phone has 3 to 40 characters';
  end if;
  return new;
end
$$;
create trigger guard_patient_details before insert or update on public.gym_service_patients
  for each row execute function app_private.guard_patient_details();

-- Client-chosen ids that another gym already uses are refused like any refused write, not with a unique
-- violation that tells the caller the id exists. An id of the caller's own gym goes on to the upsert.
create function app_private.refuse_other_gym_id() returns trigger
language plpgsql security definer set search_path = public
as $$
declare taken boolean;
begin
  execute format('select exists (select 1 from public.%I where id = $1 and gym_id is distinct from $2)', tg_table_name)
    into taken using new.id, new.gym_id;
  if taken then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  return new;
end
$$;
do $$
declare t text;
begin
  foreach t in array array['gym_finances', 'gym_service_patients', 'routines', 'gym_member_billing'] loop
    execute format('create trigger refuse_other_gym_id before insert on public.%I
                    for each row execute function app_private.refuse_other_gym_id()', t);
  end loop;
end
$$;

revoke all on function app_private.guard_seat_patient(), app_private.guard_booking_status(),
  app_private.refuse_service_delete(), app_private.refuse_unknown_timezone(), app_private.guard_patient_details(),
  app_private.refuse_other_gym_id() from public;
