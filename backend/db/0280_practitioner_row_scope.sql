-- What a practitioner's device may receive: their own agenda and schedule, the patients they registered or see
-- in their appointments with those patients' packs, consents and shared notes. Owners and admins keep the
-- whole gym. One active consent per patient, decided by the server.

-- Patients a practitioner is related to, in the gyms where they are staff. Set-returning and a definer, so
-- policies evaluate it once per statement and without recursing into the seat and appointment policies.
create function app_private.related_patient_ids() returns setof uuid
language sql stable security definer set search_path = public
as $$
  select p.id from public.gym_service_patients p
  where p.created_by = auth.uid() and p.gym_id in (select app_private.staff_gym_ids())
  union
  select a.patient_id from public.gym_service_attendees a
  join public.gym_service_appointments ap on ap.id = a.appointment_id
  where ap.practitioner_id = auth.uid() and ap.gym_id in (select app_private.staff_gym_ids())
$$;

create function app_private.own_appointment_ids() returns setof uuid
language sql stable security definer set search_path = public
as $$
  select ap.id from public.gym_service_appointments ap
  where ap.practitioner_id = auth.uid() and ap.gym_id in (select app_private.staff_gym_ids())
$$;

revoke all on function app_private.related_patient_ids(), app_private.own_appointment_ids() from public;
grant execute on function app_private.related_patient_ids(), app_private.own_appointment_ids() to authenticated;

drop policy patients_read on public.gym_service_patients;
create policy patients_read on public.gym_service_patients for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids())
         -- Checked on the row itself too, so a new patient passes before the set above can see it.
         or (created_by = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
         or id in (select app_private.related_patient_ids()));

drop policy appointments_read on public.gym_service_appointments;
create policy appointments_read on public.gym_service_appointments for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or id in (select app_private.own_appointment_ids()));

drop policy attendees_read on public.gym_service_attendees;
create policy attendees_read on public.gym_service_attendees for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or appointment_id in (select app_private.own_appointment_ids()));

drop policy packs_read on public.gym_service_packs;
create policy packs_read on public.gym_service_packs for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or patient_id in (select app_private.related_patient_ids()));

drop policy availability_read on public.gym_practitioner_availability;
create policy availability_read on public.gym_practitioner_availability for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids())
         or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())));

drop policy time_off_read on public.gym_practitioner_time_off;
create policy time_off_read on public.gym_practitioner_time_off for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids())
         or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())));

drop policy patient_consents_read on public.gym_service_patient_consents;
create policy patient_consents_read on public.gym_service_patient_consents for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or patient_id in (select app_private.related_patient_ids()));

-- A note reaches its author, and other staff of its gym who see the patient while the patient's consent
-- recorded in that gym is active.
drop policy patient_notes_read on public.gym_service_patient_notes;
create policy patient_notes_read on public.gym_service_patient_notes for select to authenticated
  using ((author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
         or ((gym_id in (select app_private.admin_gym_ids()) or patient_id in (select app_private.related_patient_ids()))
             and app_private.patient_consents_to_share_in(patient_id, gym_id)));

-- One active consent per patient in a gym. The trigger refuses a second one with a code the sync engine gives up on
-- (a unique violation would be retried forever); the index holds even against writes the trigger misses.
create function app_private.one_active_consent() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  if new.revoked_at is not null then
    return new;
  end if;
  -- Serialises concurrent recordings for the same patient.
  perform pg_advisory_xact_lock(hashtext('gym_service_patient_consents'), hashtext(new.gym_id::text || new.patient_id::text));
  if exists (select 1 from public.gym_service_patient_consents c
             where c.gym_id = new.gym_id and c.patient_id = new.patient_id and c.revoked_at is null
               and c.id <> new.id) then
    raise exception using errcode = '22023', message = 'CONSENT_ALREADY_ACTIVE';
  end if;
  return new;
end
$$;
revoke all on function app_private.one_active_consent() from public;
create trigger one_active_consent before insert or update on public.gym_service_patient_consents
  for each row execute function app_private.one_active_consent();

-- Consents recorded twice before this rule keep the latest one active, so the index can be built.
update public.gym_service_patient_consents c set revoked_at = now(), updated_at = now()
where c.revoked_at is null
  and exists (select 1 from public.gym_service_patient_consents n
              where n.gym_id = c.gym_id and n.patient_id = c.patient_id and n.revoked_at is null
                and (n.recorded_at, n.id) > (c.recorded_at, c.id));
create unique index gym_service_patient_consents_one_active on public.gym_service_patient_consents (gym_id, patient_id)
  where revoked_at is null;
