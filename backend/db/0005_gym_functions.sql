-- Server functions of gyms, memberships, invitations and profiles.

create function app_private.require_user() returns uuid
language plpgsql stable
as $$
declare uid uuid := auth.uid();
begin
  if uid is null then
    raise exception using errcode = '42501', message = 'NOT_AUTHENTICATED';
  end if;
  return uid;
end
$$;

create function app_private.slugify(p_text text) returns text
language sql immutable
as $$ select nullif(btrim(regexp_replace(lower(btrim(p_text)), '[^a-z0-9]+', '-', 'g'), '-'), '') $$;

create function app_private.seed_default_finance_categories(p_gym_id uuid) returns void
language sql security definer set search_path = public
as $$
  insert into public.finance_categories (gym_id, name, type, is_default, sort_order)
  select p_gym_id, d.name, d.type, true, d.ord
  from (values ('membership', 'income', 1), ('personal_training', 'income', 2), ('extra_class', 'income', 3),
               ('services', 'income', 4), ('other_income', 'income', 5), ('rent', 'expense', 6),
               ('salary', 'expense', 7), ('utilities', 'expense', 8), ('equipment', 'expense', 9),
               ('other', 'expense', 10)) as d(name, type, ord)
$$;

create function public.create_gym(
  p_name text, p_slug text default null, p_description text default null, p_logo_url text default null,
  p_address text default null, p_city text default null, p_country text default null, p_phone text default null,
  p_email text default null, p_is_public boolean default false, p_currency text default null
) returns uuid
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  v_gym_id uuid;
  v_slug text := coalesce(app_private.slugify(p_slug), app_private.slugify(p_name));
  v_currency text := upper(coalesce(nullif(btrim(p_currency), ''), 'USD'));
begin
  if coalesce(btrim(p_name), '') = '' then
    raise exception using errcode = '22023', message = 'a gym needs a name';
  end if;
  if v_currency !~ '^[A-Z]{3}$' then
    raise exception using errcode = '22023', message = 'invalid currency code';
  end if;
  if exists (select 1 from public.gyms g where g.slug = v_slug) then
    raise exception using errcode = '23505', message = format('slug "%s" is already in use', v_slug),
      detail = 'Key (slug) already exists.';
  end if;
  insert into public.gyms (name, slug, description, logo_url, address, city, country, phone, email, is_public, currency)
  values (btrim(p_name), v_slug, p_description, p_logo_url, p_address, p_city, p_country, p_phone, p_email,
          coalesce(p_is_public, false), v_currency)
  returning id into v_gym_id;
  insert into public.gym_memberships (gym_id, profile_id, role, status) values (v_gym_id, uid, 'owner', 'active');
  perform app_private.seed_default_finance_categories(v_gym_id);
  return v_gym_id;
end
$$;

create function public.accept_staff_invite(p_gym_id uuid, p_role text) returns void
language plpgsql security definer set search_path = public
as $$
declare uid uuid := app_private.require_user();
begin
  update public.gym_memberships set status = 'active', joined_at = now()
  where gym_id = p_gym_id and profile_id = uid and role = p_role and status = 'pending';
  if found then return; end if;
  if exists (select 1 from public.gym_memberships
             where gym_id = p_gym_id and profile_id = uid and role = p_role and status = 'active') then
    return;  -- accepted before
  end if;
  raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
end
$$;

create function app_private.join_request_for_admin(p_membership_id uuid) returns public.gym_memberships
language plpgsql security definer set search_path = public
as $$
declare m public.gym_memberships;
begin
  perform app_private.require_user();
  select * into m from public.gym_memberships where id = p_membership_id for update;
  if not found or not app_private.is_gym_admin(m.gym_id) then
    raise exception using errcode = '42501', message = 'not allowed to answer this join request';
  end if;
  if m.status <> 'pending' or m.role <> 'client' then
    raise exception using errcode = 'P0002', message = 'membership is not a pending join request';
  end if;
  return m;
end
$$;

create function public.approve_gym_member(p_membership_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
begin
  perform app_private.join_request_for_admin(p_membership_id);
  update public.gym_memberships set status = 'active', joined_at = now() where id = p_membership_id;
end
$$;

create function public.reject_gym_member(p_membership_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
begin
  perform app_private.join_request_for_admin(p_membership_id);
  delete from public.gym_memberships where id = p_membership_id;
end
$$;

create function public.transfer_gym_ownership(p_gym_id uuid, p_new_owner_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  target public.gym_memberships;
begin
  if not app_private.has_gym_role(p_gym_id, array['owner']) then
    raise exception using errcode = '42501', message = 'only the gym''s owner can transfer ownership';
  end if;
  if p_new_owner_id = uid then
    raise exception using errcode = '22023', message = 'the new owner must be an active owner candidate other than you';
  end if;
  select * into target from public.gym_memberships
  where gym_id = p_gym_id and profile_id = p_new_owner_id and role in ('admin', 'trainer') and status = 'active'
  order by case role when 'admin' then 0 else 1 end limit 1 for update;
  if not found then
    if exists (select 1 from public.gym_memberships where gym_id = p_gym_id and profile_id = p_new_owner_id
               and status = 'pending') then
      raise exception using errcode = '22023',
        message = 'the new owner must accept their staff invitation before ownership can be transferred';
    end if;
    raise exception using errcode = '22023',
      message = 'the new owner must be an active owner candidate (admin or trainer) of this gym';
  end if;
  -- The old owner stays on as an admin.
  delete from public.gym_memberships where gym_id = p_gym_id and profile_id = uid and role = 'admin';
  update public.gym_memberships set role = 'admin' where gym_id = p_gym_id and profile_id = uid and role = 'owner';
  delete from public.gym_memberships where gym_id = p_gym_id and profile_id = p_new_owner_id
    and role in ('admin', 'trainer') and id <> target.id;
  update public.gym_memberships set role = 'owner' where id = target.id;
end
$$;

create function public.cancel_staff_invite(p_gym_id uuid, p_profile_id uuid, p_role text) returns void
language plpgsql security definer set search_path = public
as $$
begin
  perform app_private.require_user();
  if not app_private.is_gym_admin(p_gym_id) then
    raise exception using errcode = '42501', message = 'NOT_GYM_ADMIN';
  end if;
  delete from public.gym_memberships
  where gym_id = p_gym_id and profile_id = p_profile_id and role = p_role and status = 'pending';
end
$$;

create function public.create_gym_invite(p_gym_id uuid, p_email text, p_role text) returns public.gym_invites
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

create function public.cancel_gym_invite(p_id uuid) returns void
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
end
$$;

create function public.merge_notification_prefs(p_patch jsonb) returns jsonb
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.require_user();
  merged jsonb;
begin
  if p_patch is null or jsonb_typeof(p_patch) <> 'object' then
    raise exception using errcode = '22023', message = 'p_patch must be an object';
  end if;
  if exists (select 1 from jsonb_each(p_patch) e where jsonb_typeof(e.value) <> 'boolean') then
    raise exception using errcode = '22023', message = 'notification preferences are true or false';
  end if;
  update public.profiles set notification_prefs = coalesce(notification_prefs, '{}'::jsonb) || p_patch
  where id = uid returning notification_prefs into merged;
  return merged;
end
$$;

create function public.touch_last_seen() returns void
language plpgsql security definer set search_path = public
as $$
begin
  update public.profiles set last_seen_on = current_date where id = app_private.require_user();
end
$$;

create function public.delete_account() returns void
language plpgsql security definer set search_path = public, auth
as $$
declare uid uuid := app_private.require_user();
begin
  if exists (select 1 from public.gym_memberships where profile_id = uid and role = 'owner' and status = 'active') then
    raise exception using errcode = '23503', message = 'transfer or close your gyms before deleting the account';
  end if;
  delete from public.gym_memberships where profile_id = uid;
  delete from auth.users where id = uid;
end
$$;

revoke execute on all functions in schema public from public;
grant execute on all functions in schema public to authenticated;
