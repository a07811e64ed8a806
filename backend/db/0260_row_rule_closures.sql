-- Row rules that close what the first rules left open: final revocations, patient edit rights, profiles reached
-- only through real memberships, attribution the server decides, and ids of other gyms that reveal nothing.

-- A revoked consent stays revoked (clearing it would re-share every note); who recorded and who revoked it
-- is the caller of that write, whatever the body says.
create function app_private.guard_patient_consent() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.recorded_by := auth.uid();
    new.revoked_by := case when new.revoked_at is null then null else auth.uid() end;
    return new;
  end if;
  new.recorded_by := old.recorded_by;
  if old.revoked_at is not null then
    if new.revoked_at is null then
      raise exception using errcode = '42501', message = 'a revoked consent cannot be re-activated; record a new one';
    end if;
    new.revoked_at := old.revoked_at;
    new.revoked_by := old.revoked_by;
  elsif new.revoked_at is not null then
    new.revoked_by := auth.uid();
  else
    new.revoked_by := null;
  end if;
  return new;
end
$$;
create trigger guard_patient_consent before insert or update on public.gym_service_patient_consents
  for each row execute function app_private.guard_patient_consent();

-- Only the gym's owners and admins, or the staff member who registered the patient, edit a patient.
drop policy patients_update on public.gym_service_patients;
create policy patients_update on public.gym_service_patients for update to authenticated
  using (gym_id in (select app_private.admin_gym_ids())
         or (created_by = auth.uid() and gym_id in (select app_private.staff_gym_ids())))
  with check (gym_id in (select app_private.admin_gym_ids())
              or (created_by = auth.uid() and gym_id in (select app_private.staff_gym_ids())));

-- A patient row opens its profile's e-mail and phone to the gym's staff, so it may point only at someone who
-- belongs to that gym; its creator is the caller.
create function app_private.is_gym_member(p_gym_id uuid, p_profile_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gym_memberships m where m.gym_id = p_gym_id and m.profile_id = p_profile_id) $$;

-- Not a definer itself: is_client_write reads current_user, which a definer would replace with its owner.
create function app_private.guard_patient_profile() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.created_by := auth.uid();
    -- An upsert of a stored row goes on as an update, which checks a changed profile itself.
    if exists (select 1 from public.gym_service_patients p where p.id = new.id) then
      return new;
    end if;
  end if;
  if new.profile_id is not null
     and (tg_op = 'INSERT' or new.profile_id is distinct from old.profile_id)
     and not app_private.is_gym_member(new.gym_id, new.profile_id) then
    raise exception using errcode = '42501', message = 'a patient can be linked only to a member of this gym';
  end if;
  return new;
end
$$;
create trigger guard_patient_profile before insert or update on public.gym_service_patients
  for each row execute function app_private.guard_patient_profile();

-- A membership of someone else is only ever an invitation to a staff role, which that person accepts
-- (accept_staff_invite); a join request is the person's own, answered by approve_gym_member. Either way the
-- active membership comes from a server function, never from another member's write.
create function app_private.membership_exists(p_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gym_memberships where id = p_id) $$;

create function app_private.guard_foreign_membership() returns trigger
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
  if tg_op = 'UPDATE' and old.status = 'pending' and new.status = 'active' then
    raise exception using errcode = '42501', message = 'only the invited person accepts an invitation';
  end if;
  return new;
end
$$;
create trigger guard_foreign_membership before insert or update on public.gym_memberships
  for each row execute function app_private.guard_foreign_membership();

-- Who recorded a payment and who made a join code is the caller of the first write, kept on later ones.
create function app_private.keep_author() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  if tg_table_name = 'gym_finances' then
    new.recorded_by := case when tg_op = 'INSERT' then auth.uid() else old.recorded_by end;
  elsif tg_table_name = 'gym_invite_codes' then
    new.created_by := case when tg_op = 'INSERT' then auth.uid() else old.created_by end;
  end if;
  return new;
end
$$;
create trigger keep_author before insert or update on public.gym_finances
  for each row execute function app_private.keep_author();
create trigger keep_author before insert or update on public.gym_invite_codes
  for each row execute function app_private.keep_author();

-- A profile's e-mail follows its account's own e-mail change (follow_user_email), never a client write.
create function app_private.account_email(p_id uuid) returns text
language sql stable security definer set search_path = public
as $$ select u.email from auth.users u where u.id = p_id and p_id = auth.uid() $$;

create function app_private.keep_profile_email() returns trigger
language plpgsql
as $$
begin
  if app_private.is_client_write() then
    new.email := case when tg_op = 'INSERT' then coalesce(app_private.account_email(new.id), new.email) else old.email end;
  end if;
  return new;
end
$$;
create trigger keep_profile_email before insert or update on public.profiles
  for each row execute function app_private.keep_profile_email();

-- Sign-up takes only the account roles the app offers; anything else is left for registration to choose.
create or replace function app_private.create_profile_for_user() returns trigger
language plpgsql security definer set search_path = public
as $$
declare v_role text := nullif(new.raw_user_meta_data ->> 'role', '');
begin
  insert into public.profiles (id, email, full_name, role)
  values (new.id, new.email, nullif(new.raw_user_meta_data ->> 'full_name', ''),
          case when v_role in ('trainer', 'nutritionist') then v_role end)
  on conflict (id) do nothing;
  return new;
end
$$;

-- Ids are chosen by clients so retries are safe; one that another gym already uses is refused like any other
-- refused write instead of with a unique violation, which would tell the caller that the id exists.
create function app_private.refuse_taken_id() returns trigger
language plpgsql security definer set search_path = public
as $$
declare taken boolean;
begin
  execute format('select exists (select 1 from public.%I where id = $1)', tg_table_name) into taken using new.id;
  if taken then
    raise exception using errcode = '42501', message = 'NOT_ALLOWED';
  end if;
  return new;
end
$$;
create trigger refuse_taken_id before insert on public.gym_service_appointments
  for each row execute function app_private.refuse_taken_id();
create trigger refuse_taken_id before insert on public.gym_service_attendees
  for each row execute function app_private.refuse_taken_id();
create trigger refuse_taken_id before insert on public.gym_service_packs
  for each row execute function app_private.refuse_taken_id();

revoke all on function app_private.is_gym_member(uuid, uuid), app_private.account_email(uuid),
  app_private.membership_exists(uuid) from public;
grant execute on function app_private.is_gym_member(uuid, uuid), app_private.account_email(uuid),
  app_private.membership_exists(uuid) to authenticated;
revoke all on function app_private.guard_patient_consent(), app_private.guard_patient_profile(),
  app_private.guard_foreign_membership(), app_private.keep_author(), app_private.keep_profile_email(),
  app_private.refuse_taken_id() from public;
