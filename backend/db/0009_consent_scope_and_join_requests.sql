-- A consent shares notes only with the team of the gym it was recorded in: any staff member may record
-- consents in their own gym, so one recorded elsewhere must not open another gym's notes.
create function app_private.patient_consents_to_share_in(p_patient_id uuid, p_gym_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gym_service_patient_consents c
                     where c.patient_id = p_patient_id and c.gym_id = p_gym_id and c.revoked_at is null) $$;
revoke all on function app_private.patient_consents_to_share_in(uuid, uuid) from public;
grant execute on function app_private.patient_consents_to_share_in(uuid, uuid) to authenticated;

drop policy patient_notes_read on public.gym_service_patient_notes;
create policy patient_notes_read on public.gym_service_patient_notes for select to authenticated
  using ((author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
         or (gym_id in (select app_private.staff_gym_ids())
             and app_private.patient_consents_to_share_in(patient_id, gym_id)));
drop function app_private.patient_consents_to_share(uuid);

-- A pending client membership is a join request: only the gym's owners and admins answer it.
create or replace function public.accept_staff_invite(p_gym_id uuid, p_role text) returns void
language plpgsql security definer set search_path = public
as $$
declare uid uuid := app_private.require_user();
begin
  if p_role is null or p_role = 'client' then
    raise exception using errcode = 'P0002', message = 'INVITE_NOT_FOUND';
  end if;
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
