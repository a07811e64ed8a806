-- A consent opens every note of a patient to the gym's team, so only those who may manage consents record
-- or revoke one: the gym's owners and admins, and practitioners related to the patient (who registered
-- them, or runs an appointment the patient holds a seat in).
create function app_private.may_manage_consent(p_gym_id uuid, p_patient_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$
  select app_private.is_gym_admin(p_gym_id)
    or (app_private.has_gym_role(p_gym_id, array['practitioner'])
        and (exists (select 1 from public.gym_service_patients p
                     where p.id = p_patient_id and p.gym_id = p_gym_id and p.created_by = auth.uid())
             or exists (select 1 from public.gym_service_attendees a
                        join public.gym_service_appointments ap on ap.id = a.appointment_id
                        where a.patient_id = p_patient_id and ap.gym_id = p_gym_id
                          and ap.practitioner_id = auth.uid())))
$$;
revoke all on function app_private.may_manage_consent(uuid, uuid) from public;
grant execute on function app_private.may_manage_consent(uuid, uuid) to authenticated;

drop policy patient_consents_insert on public.gym_service_patient_consents;
drop policy patient_consents_update on public.gym_service_patient_consents;
create policy patient_consents_insert on public.gym_service_patient_consents for insert to authenticated
  with check (app_private.may_manage_consent(gym_id, patient_id));
create policy patient_consents_update on public.gym_service_patient_consents for update to authenticated
  using (app_private.may_manage_consent(gym_id, patient_id))
  with check (app_private.may_manage_consent(gym_id, patient_id));

-- Who registered a patient decides who is related to them, so a client edit keeps it.
create function app_private.keep_patient_creator() returns trigger
language plpgsql
as $$
begin
  if app_private.is_client_write() then
    new.created_by := old.created_by;
  end if;
  return new;
end
$$;
create trigger keep_patient_creator before update on public.gym_service_patients
  for each row execute function app_private.keep_patient_creator();
