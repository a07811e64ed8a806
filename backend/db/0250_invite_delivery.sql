-- What the edge function send-gym-invite checks before it hands an invitation out.
create function app_private.check_invite_delivery(p_invite_id uuid) returns void
language plpgsql stable security definer set search_path = public
as $$
declare invite public.gym_invites;
begin
  perform app_private.require_user();
  select * into invite from public.gym_invites where id = p_invite_id;
  if not found then
    raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
  end if;
  if not app_private.is_gym_admin(invite.gym_id) then
    raise exception using errcode = '42501', message = 'NOT_GYM_ADMIN';
  end if;
  if invite.accepted_at is not null then
    raise exception using errcode = '22023', message = 'INVITE_ALREADY_USED';
  end if;
  if invite.expires_at <= now() then
    raise exception using errcode = '22023', message = 'INVITE_EXPIRED';
  end if;
end
$$;
revoke execute on function app_private.check_invite_delivery(uuid) from public;
grant execute on function app_private.check_invite_delivery(uuid) to authenticated;
