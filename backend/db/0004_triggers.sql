-- Row upkeep and the guards that keep server-owned fields out of clients' reach.

create function app_private.touch_updated_at() returns trigger
language plpgsql
as $$
begin
  new.updated_at := now();
  return new;
end
$$;

do $$
declare t record;
begin
  for t in
    select c.table_name from information_schema.columns c
    where c.table_schema = 'public' and c.column_name = 'updated_at'
  loop
    execute format('create trigger touch_updated_at before update on public.%I
                    for each row execute function app_private.touch_updated_at()', t.table_name);
  end loop;
end
$$;

-- Client writes run as "authenticated"; server functions run as their owner and are trusted.
create function app_private.is_client_write() returns boolean
language sql stable
as $$ select current_user in ('authenticated', 'anon') $$;

-- Every new account gets its profile from the sign-up metadata.
create function app_private.create_profile_for_user() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  insert into public.profiles (id, email, full_name, role)
  values (new.id, new.email, nullif(new.raw_user_meta_data ->> 'full_name', ''),
          nullif(new.raw_user_meta_data ->> 'role', ''))
  on conflict (id) do nothing;
  return new;
end
$$;
create trigger create_profile after insert on auth.users
  for each row execute function app_private.create_profile_for_user();

create function app_private.follow_user_email() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  update public.profiles set email = new.email where id = new.id and email is distinct from new.email;
  return new;
end
$$;
create trigger follow_email after update of email on auth.users
  for each row execute function app_private.follow_user_email();

-- The account role is chosen once, when registration is finished; it never changes through a client write.
create function app_private.guard_profile() returns trigger
language plpgsql
as $$
begin
  if app_private.is_client_write() then
    if coalesce(old.role, '') <> '' and new.role is distinct from old.role then
      raise exception using errcode = '42501', message = 'the account role cannot be changed';
    end if;
    if coalesce(old.role, '') = '' and new.role is not null and new.role not in ('trainer', 'nutritionist') then
      raise exception using errcode = '42501', message = 'the account role must be trainer or nutritionist';
    end if;
    new.last_seen_on := old.last_seen_on;
  end if;
  return new;
end
$$;
create trigger guard_profile before update on public.profiles
  for each row execute function app_private.guard_profile();

-- A batch upsert that leaves a gym's time zone out sends null for it: keep the stored zone.
create function app_private.keep_gym_timezone() returns trigger
language plpgsql
as $$
begin
  if new.timezone is null then
    new.timezone := old.timezone;
  end if;
  return new;
end
$$;
create trigger keep_timezone before update on public.gyms
  for each row execute function app_private.keep_gym_timezone();

-- Ownership moves only through transfer_gym_ownership, and nobody changes their own role.
create function app_private.guard_membership() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() then
    return coalesce(new, old);
  end if;
  if tg_op = 'INSERT' then
    if new.role = 'owner' then
      raise exception using errcode = '42501', message = 'an owner membership is made only by creating a gym';
    end if;
    return new;
  end if;
  if tg_op = 'DELETE' then
    if old.role = 'owner' and old.status = 'active' then
      raise exception using errcode = '42501', message = 'the owner membership cannot be removed; transfer or close the gym';
    end if;
    return old;
  end if;
  if new.gym_id <> old.gym_id or new.profile_id <> old.profile_id then
    raise exception using errcode = '42501', message = 'a membership cannot move to another gym or person';
  end if;
  if (old.role = 'owner' or new.role = 'owner')
     and (new.role is distinct from old.role or new.status is distinct from old.status) then
    raise exception using errcode = '42501', message = 'ownership changes only through an ownership transfer';
  end if;
  if old.profile_id = auth.uid() and (new.role is distinct from old.role or new.status is distinct from old.status) then
    raise exception using errcode = '42501', message = 'you cannot change your own membership';
  end if;
  return new;
end
$$;
create trigger guard_membership before insert or update or delete on public.gym_memberships
  for each row execute function app_private.guard_membership();

-- Server-maintained counters and dates keep the server's value whatever a client sends.
create function app_private.keep_server_fields() returns trigger
language plpgsql
as $$
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  if tg_table_name = 'gym_invite_codes' then
    new.current_uses := case when tg_op = 'INSERT' then 0 else old.current_uses end;
  elsif tg_table_name = 'gym_member_billing' then
    new.paid_through := case when tg_op = 'INSERT' then null else old.paid_through end;
  elsif tg_table_name = 'gym_finances' then
    new.source := case when tg_op = 'INSERT' then 'manual' else old.source end;
  elsif tg_table_name = 'gym_class_bookings' then
    new.instance_id := old.instance_id;
    new.profile_id := old.profile_id;
    new.booked_at := old.booked_at;
  end if;
  return new;
end
$$;
create trigger keep_server_fields before insert or update on public.gym_invite_codes
  for each row execute function app_private.keep_server_fields();
create trigger keep_server_fields before insert or update on public.gym_member_billing
  for each row execute function app_private.keep_server_fields();
create trigger keep_server_fields before insert or update on public.gym_finances
  for each row execute function app_private.keep_server_fields();
create trigger keep_server_fields before update on public.gym_class_bookings
  for each row execute function app_private.keep_server_fields();
