-- A booking the server refuses for a person registered with it leaves no patient behind: the staff member who
-- registered the patient discards it while nothing in the gym uses it. Nobody else deletes a patient, and a
-- patient in use stays, so the call answers without refusing and a queued replay of it is harmless.

-- Whatever uses a patient takes it under a share lock, so a discard running at the same time either waits and
-- sees the new use, or removes the patient first. A seat or pack then finds no patient and is refused; notes and
-- consents are pushed rows whose own rules decide about a missing patient.
create function app_private.hold_patient_of_row() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  perform 1 from public.gym_service_patients where id = new.patient_id for key share;
  if not found and tg_table_name in ('gym_service_attendees', 'gym_service_packs') then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  return new;
end
$$;
do $$
declare t text;
begin
  foreach t in array array['gym_service_attendees', 'gym_service_packs', 'gym_service_patient_notes',
                           'gym_service_patient_consents'] loop
    execute format('create trigger hold_patient_of_row before insert on public.%I
                    for each row execute function app_private.hold_patient_of_row()', t);
  end loop;
end
$$;

-- Answers whether the patient was removed.
create function public.discard_unused_patient(p_patient_id uuid) returns boolean
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  patient public.gym_service_patients;
begin
  select * into patient from public.gym_service_patients where id = p_patient_id for update;
  if not found or patient.created_by is distinct from uid or not app_private.is_gym_staff(patient.gym_id) then
    return false;
  end if;
  if exists (select 1 from public.gym_service_attendees where patient_id = p_patient_id)
     or exists (select 1 from public.gym_service_packs where patient_id = p_patient_id)
     or exists (select 1 from public.gym_service_patient_notes where patient_id = p_patient_id)
     or exists (select 1 from public.gym_service_patient_consents where patient_id = p_patient_id) then
    return false;
  end if;
  delete from public.gym_service_patients where id = p_patient_id;
  return true;
end
$$;

revoke all on function app_private.hold_patient_of_row() from public;
revoke execute on function public.discard_unused_patient(uuid) from public;
grant execute on function public.discard_unused_patient(uuid) to authenticated;
