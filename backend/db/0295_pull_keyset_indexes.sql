-- The pull reads every table of a gym in pages of `gym_id = ? and id > ? order by id`: one index per table
-- serves it without sorting or filtering out the other gyms' rows. Each replaces that table's plain gym_id index,
-- which it also serves.
do $$
declare t text;
begin
  foreach t in array array[
    'gym_memberships', 'gym_invite_codes', 'professional_clients', 'gym_class_templates', 'gym_class_instances',
    'routines', 'finance_categories', 'gym_finances', 'gym_member_billing', 'gym_services', 'gym_service_practitioners',
    'gym_practitioner_availability', 'gym_practitioner_time_off', 'gym_service_patients', 'gym_service_patient_notes',
    'gym_service_patient_consents', 'gym_service_appointments', 'gym_service_attendees', 'gym_service_packs']
  loop
    execute format('create index %I on public.%I (gym_id, id)', 'idx_' || t || '_gym_keyset', t);
    execute format('drop index if exists public.%I', 'idx_' || t || '_gym_id');
  end loop;
end
$$;

-- Bookings and seats are read by their class or appointment, in chunks, in the same order.
create index idx_gym_class_bookings_instance_keyset on public.gym_class_bookings (instance_id, id);
drop index public.idx_gym_class_bookings_instance_id;
create index idx_gym_service_attendees_appointment_keyset on public.gym_service_attendees (appointment_id, id);
drop index public.idx_gym_service_attendees_appointment;
