-- A seat, pack, note or consent moved onto another patient takes that patient under the same lock as an insert,
-- so a discard running at the same time either sees the moved row or removes the patient first; a row is never
-- moved onto a patient that is gone.
create function app_private.hold_patient_of_moved_row() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  perform 1 from public.gym_service_patients where id = new.patient_id for key share;
  if found then
    return new;
  end if;
  if tg_table_name in ('gym_service_attendees', 'gym_service_packs') then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  -- Notes and consents are pushed rows: a data error, which the device gives up on instead of retrying.
  raise exception using errcode = '22023', message = 'PATIENT_NOT_FOUND',
    detail = 'the patient this row was moved onto does not exist';
end
$$;
do $$
declare t text;
begin
  foreach t in array array['gym_service_attendees', 'gym_service_packs', 'gym_service_patient_notes',
                           'gym_service_patient_consents'] loop
    execute format('create trigger hold_patient_of_moved_row before update of patient_id on public.%I
                    for each row when (new.patient_id is distinct from old.patient_id)
                    execute function app_private.hold_patient_of_moved_row()', t);
  end loop;
end
$$;

revoke all on function app_private.hold_patient_of_moved_row() from public;
