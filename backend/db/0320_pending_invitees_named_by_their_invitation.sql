-- A pending staff invitee stays on the gym's roster under the address the gym typed, while their profile stays
-- closed until they accept. Inviting an existing account to a staff role is what makes their pending
-- membership, and cancelling either side of the invitation ends both, so the address can be invited again.

alter table public.gym_memberships add column invited_email text;

-- Only the invitation names a membership: a client's write keeps what is stored (nothing, on an insert), so a
-- membership made for any profile id carries no address but the one an invitation gave it.
create function app_private.keep_invited_email() returns trigger
language plpgsql
as $$
begin
  if app_private.is_client_write() then
    new.invited_email := case when tg_op = 'INSERT' then null else old.invited_email end;
  end if;
  return new;
end
$$;
create trigger keep_invited_email before insert or update on public.gym_memberships
  for each row execute function app_private.keep_invited_email();
revoke all on function app_private.keep_invited_email() from public;

create or replace function public.create_gym_invite(p_gym_id uuid, p_email text, p_role text) returns public.gym_invites
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  v_email text := lower(btrim(coalesce(p_email, '')));
  invite public.gym_invites;
begin
  if not app_private.is_gym_admin(p_gym_id) then
    raise exception using errcode = '42501', message = 'NOT_GYM_ADMIN';
  end if;
  if v_email !~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' or length(v_email) > 254 then
    raise exception using errcode = '22023', message = 'INVALID_EMAIL';
  end if;
  if p_role is null or p_role not in ('admin', 'trainer', 'practitioner', 'client') then
    raise exception using errcode = '22023', message = 'INVALID_INVITE_ROLE';
  end if;
  if exists (select 1 from public.gym_memberships m join public.profiles p on p.id = m.profile_id
             where m.gym_id = p_gym_id and lower(p.email) = v_email and m.status = 'active') then
    raise exception using errcode = '22023', message = 'ALREADY_GYM_MEMBER';
  end if;
  if exists (select 1 from public.gym_memberships m join public.profiles p on p.id = m.profile_id
             where m.gym_id = p_gym_id and lower(p.email) = v_email and m.status = 'pending'
               and m.role in ('admin', 'practitioner')) then
    raise exception using errcode = '22023', message = 'PENDING_STAFF_INVITE';
  end if;

  -- Someone who already has an account finds the staff invitation waiting when they sign in.
  if p_role <> 'client' then
    insert into public.gym_memberships (gym_id, profile_id, role, status, invited_email)
    select p_gym_id, p.id, p_role, 'pending', v_email from public.profiles p where lower(p.email) = v_email
    on conflict (gym_id, profile_id, role) do nothing;
  end if;

  select * into invite from public.gym_invites i
  where i.gym_id = p_gym_id and i.email = v_email and i.accepted_at is null and i.expires_at > now()
  for update;
  if found then
    -- Asking again re-sends the same invitation, within limits.
    if invite.last_sent_at > now() - interval '2 minutes' then
      raise exception using errcode = '22023', message = 'INVITE_SEND_COOLDOWN';
    end if;
    if invite.send_count >= 5 then
      raise exception using errcode = '22023', message = 'INVITE_SEND_LIMIT';
    end if;
    update public.gym_invites set role = p_role, send_count = send_count + 1, last_sent_at = now(),
      expires_at = now() + interval '7 days'
    where id = invite.id returning * into invite;
    return invite;
  end if;
  insert into public.gym_invites (gym_id, email, role, token, invited_by, expires_at)
  values (p_gym_id, v_email, p_role, encode(gen_random_bytes(24), 'hex'), uid, now() + interval '7 days')
  returning * into invite;
  return invite;
end
$$;

create or replace function public.cancel_staff_invite(p_gym_id uuid, p_profile_id uuid, p_role text) returns void
language plpgsql security definer set search_path = public
as $$
begin
  perform app_private.require_user();
  if not app_private.is_gym_admin(p_gym_id) then
    raise exception using errcode = '42501', message = 'NOT_GYM_ADMIN';
  end if;
  with cancelled as (
    delete from public.gym_memberships
    where gym_id = p_gym_id and profile_id = p_profile_id and role = p_role and status = 'pending'
    returning invited_email
  )
  delete from public.gym_invites i using cancelled c
  where i.gym_id = p_gym_id and i.email = c.invited_email and i.role = p_role and i.accepted_at is null;
end
$$;

create or replace function public.cancel_gym_invite(p_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
declare invite public.gym_invites;
begin
  perform app_private.require_user();
  select * into invite from public.gym_invites where id = p_id for update;
  if not found then
    raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
  end if;
  if not app_private.is_gym_admin(invite.gym_id) then
    raise exception using errcode = '42501', message = 'NOT_GYM_ADMIN';
  end if;
  if invite.accepted_at is not null then
    raise exception using errcode = '22023', message = 'INVITE_ALREADY_USED';
  end if;
  delete from public.gym_invites where id = p_id;
  delete from public.gym_memberships
  where gym_id = invite.gym_id and invited_email = invite.email and role = invite.role and status = 'pending';
end
$$;

-- Accepting on sign-in answers the e-mailed invitation too, so the gym's pending invitations let it go.
create or replace function public.accept_staff_invite(p_gym_id uuid, p_role text) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  v_email text;
begin
  if p_role is null or p_role = 'client' then
    raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
  end if;
  update public.gym_memberships set status = 'active', joined_at = now()
  where gym_id = p_gym_id and profile_id = uid and role = p_role and status = 'pending'
  returning invited_email into v_email;
  if found then
    update public.gym_invites set accepted_at = now()
    where gym_id = p_gym_id and email = v_email and role = p_role and accepted_at is null;
    return;
  end if;
  if exists (select 1 from public.gym_memberships
             where gym_id = p_gym_id and profile_id = uid and role = p_role and status = 'active') then
    return;  -- accepted before
  end if;
  raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
end
$$;
