-- Handing a gym over ends the former owner's access to it, as the owner was warned before confirming: their
-- staff memberships of that gym go (a client membership, if they hold one, stays a client's).
create or replace function public.transfer_gym_ownership(p_gym_id uuid, p_new_owner_id uuid) returns void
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
  delete from public.gym_memberships
  where gym_id = p_gym_id and profile_id = uid and role in ('owner', 'admin', 'trainer', 'practitioner');
  delete from public.gym_memberships where gym_id = p_gym_id and profile_id = p_new_owner_id
    and role in ('admin', 'trainer') and id <> target.id;
  update public.gym_memberships set role = 'owner' where id = target.id;
end
$$;
