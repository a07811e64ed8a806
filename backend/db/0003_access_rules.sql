-- Who may read and write what: row-level security on every table of the exposed schema.
create schema if not exists app_private;
grant usage on schema app_private to authenticated;
grant usage on schema public to anon, authenticated;

-- Security definer helpers so policies can look at memberships without recursing into their own policies.
create function app_private.has_gym_role(p_gym_id uuid, p_roles text[]) returns boolean
language sql stable security definer set search_path = public
as $$
  select exists (
    select 1 from public.gym_memberships m
    where m.gym_id = p_gym_id and m.profile_id = auth.uid() and m.status = 'active' and m.role = any (p_roles))
$$;

create function app_private.is_gym_staff(p_gym_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select app_private.has_gym_role(p_gym_id, array['owner', 'admin', 'practitioner']) $$;

create function app_private.is_gym_admin(p_gym_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select app_private.has_gym_role(p_gym_id, array['owner', 'admin']) $$;

-- Set-returning forms for policies: evaluated once per statement instead of once per row.
create function app_private.staff_gym_ids() returns setof uuid
language sql stable security definer set search_path = public
as $$
  select gym_id from public.gym_memberships
  where profile_id = auth.uid() and status = 'active' and role in ('owner', 'admin', 'practitioner')
$$;

create function app_private.admin_gym_ids() returns setof uuid
language sql stable security definer set search_path = public
as $$
  select gym_id from public.gym_memberships
  where profile_id = auth.uid() and status = 'active' and role in ('owner', 'admin')
$$;

-- A profile is visible to staff of any gym the person belongs to, or is a patient or note author in.
create function app_private.can_see_profile(p_profile_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$
  select p_profile_id = auth.uid()
    or exists (select 1 from public.gym_memberships m
               where m.profile_id = p_profile_id and app_private.is_gym_staff(m.gym_id))
    or exists (select 1 from public.gym_service_patients p
               where p.profile_id = p_profile_id and app_private.is_gym_staff(p.gym_id))
$$;

create function app_private.routine_gym(p_routine_id uuid) returns uuid
language sql stable security definer set search_path = public
as $$ select gym_id from public.routines where id = p_routine_id $$;

-- Readers of a routine: staff of its gym, its author and its member.
create function app_private.can_read_routine(p_routine_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$
  select exists (select 1 from public.routines r where r.id = p_routine_id
                 and (app_private.is_gym_staff(r.gym_id) or r.trainer_id = auth.uid() or r.client_id = auth.uid()))
$$;

-- Writers of a routine: its author (while staff of its gym) and the gym's owners and admins.
create function app_private.can_write_routine(p_routine_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$
  select exists (select 1 from public.routines r where r.id = p_routine_id
                 and (app_private.is_gym_admin(r.gym_id)
                      or (r.trainer_id = auth.uid() and app_private.has_gym_role(r.gym_id,
                            array['owner', 'admin', 'practitioner', 'trainer']))))
$$;

create function app_private.day_routine(p_day_id uuid) returns uuid
language sql stable security definer set search_path = public
as $$ select routine_id from public.routine_days where id = p_day_id $$;

create function app_private.exercise_routine(p_exercise_id uuid) returns uuid
language sql stable security definer set search_path = public
as $$ select d.routine_id from public.exercises e join public.routine_days d on d.id = e.routine_day_id
      where e.id = p_exercise_id $$;

create function app_private.instance_gym(p_instance_id uuid) returns uuid
language sql stable security definer set search_path = public
as $$ select gym_id from public.gym_class_instances where id = p_instance_id $$;

create function app_private.patient_consents_to_share(p_patient_id uuid) returns boolean
language sql stable security definer set search_path = public
as $$ select exists (select 1 from public.gym_service_patient_consents c
                     where c.patient_id = p_patient_id and c.revoked_at is null) $$;

revoke all on all functions in schema app_private from public;
grant execute on all functions in schema app_private to authenticated;

-- Table privileges; rows are then decided by the policies below.
grant select, insert, update, delete on all tables in schema public to authenticated;
revoke all on public.payment_idempotency_keys from authenticated;
revoke insert, update, delete on public.gym_invites, public.notifications, public.professional_clients,
  public.gym_service_appointments, public.gym_service_attendees, public.gym_service_packs from authenticated;

do $$
declare t record;
begin
  for t in select tablename from pg_tables where schemaname = 'public' loop
    execute format('alter table public.%I enable row level security', t.tablename);
  end loop;
end
$$;

-- profiles
create policy profiles_read on public.profiles for select to authenticated using (app_private.can_see_profile(id));
create policy profiles_insert on public.profiles for insert to authenticated with check (id = auth.uid());
create policy profiles_update on public.profiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

-- gyms: created only by create_gym; the insert rule lets an upsert of an existing gym through for its admins.
create policy gyms_read on public.gyms for select to authenticated
  using (id in (select app_private.staff_gym_ids()) or exists (select 1 from public.gym_memberships m
                                                 where m.gym_id = gyms.id and m.profile_id = auth.uid()));
create policy gyms_insert on public.gyms for insert to authenticated with check (id in (select app_private.admin_gym_ids()));
create policy gyms_update on public.gyms for update to authenticated
  using (id in (select app_private.admin_gym_ids())) with check (id in (select app_private.admin_gym_ids()));

-- memberships: one's own, and every membership of a gym where one is staff; owners and admins manage them.
create policy memberships_read on public.gym_memberships for select to authenticated
  using (profile_id = auth.uid() or gym_id in (select app_private.staff_gym_ids()));
create policy memberships_write on public.gym_memberships for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));

create policy invite_codes_read on public.gym_invite_codes for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy invite_codes_write on public.gym_invite_codes for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));

create policy professional_clients_read on public.professional_clients for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()) or professional_id = auth.uid() or client_id = auth.uid());

-- classes
create policy class_templates_read on public.gym_class_templates for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy class_templates_write on public.gym_class_templates for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));
create policy class_instances_read on public.gym_class_instances for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy class_instances_write on public.gym_class_instances for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));
create policy class_bookings_read on public.gym_class_bookings for select to authenticated
  using (profile_id = auth.uid() or app_private.is_gym_staff(app_private.instance_gym(instance_id)));
create policy class_bookings_update on public.gym_class_bookings for update to authenticated
  using (app_private.is_gym_staff(app_private.instance_gym(instance_id)))
  with check (app_private.is_gym_staff(app_private.instance_gym(instance_id)));

-- routines and their trees
create policy routines_read on public.routines for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()) or trainer_id = auth.uid() or client_id = auth.uid());
create policy routines_insert on public.routines for insert to authenticated
  with check (gym_id in (select app_private.admin_gym_ids())
              or (trainer_id = auth.uid() and app_private.has_gym_role(gym_id, array['practitioner', 'trainer'])));
create policy routines_update on public.routines for update to authenticated
  using (app_private.can_write_routine(id))
  with check (gym_id in (select app_private.admin_gym_ids())
              or (trainer_id = auth.uid() and app_private.has_gym_role(gym_id, array['practitioner', 'trainer'])));
create policy routines_delete on public.routines for delete to authenticated using (app_private.can_write_routine(id));

create policy routine_days_read on public.routine_days for select to authenticated
  using (app_private.can_read_routine(routine_id));
create policy routine_days_write on public.routine_days for all to authenticated
  using (app_private.can_write_routine(routine_id)) with check (app_private.can_write_routine(routine_id));
create policy exercises_read on public.exercises for select to authenticated
  using (app_private.can_read_routine(app_private.day_routine(routine_day_id)));
create policy exercises_write on public.exercises for all to authenticated
  using (app_private.can_write_routine(app_private.day_routine(routine_day_id)))
  with check (app_private.can_write_routine(app_private.day_routine(routine_day_id)));
create policy exercise_sets_read on public.exercise_sets for select to authenticated
  using (app_private.can_read_routine(app_private.exercise_routine(exercise_id)));
create policy exercise_sets_write on public.exercise_sets for all to authenticated
  using (app_private.can_write_routine(app_private.exercise_routine(exercise_id)))
  with check (app_private.can_write_routine(app_private.exercise_routine(exercise_id)));

-- money: categories are read by all staff (practitioners may collect payments), the rest by owners and admins
create policy finance_categories_read on public.finance_categories for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy finance_categories_write on public.finance_categories for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));
create policy gym_finances_all on public.gym_finances for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));
create policy member_billing_all on public.gym_member_billing for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));

create policy gym_invites_read on public.gym_invites for select to authenticated
  using (gym_id in (select app_private.admin_gym_ids()));

create policy notifications_read on public.notifications for select to authenticated using (profile_id = auth.uid());
create policy notifications_delete on public.notifications for delete to authenticated using (profile_id = auth.uid());
grant delete on public.notifications to authenticated;

-- services catalogue
create policy services_read on public.gym_services for select to authenticated using (gym_id in (select app_private.staff_gym_ids()));
create policy services_write on public.gym_services for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));
create policy service_practitioners_read on public.gym_service_practitioners for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy service_practitioners_write on public.gym_service_practitioners for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids())) with check (gym_id in (select app_private.admin_gym_ids()));

-- a practitioner manages their own availability and time off; owners and admins everyone's
create policy availability_read on public.gym_practitioner_availability for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy availability_write on public.gym_practitioner_availability for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())))
  with check (gym_id in (select app_private.admin_gym_ids()) or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())));
create policy time_off_read on public.gym_practitioner_time_off for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy time_off_write on public.gym_practitioner_time_off for all to authenticated
  using (gym_id in (select app_private.admin_gym_ids()) or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())))
  with check (gym_id in (select app_private.admin_gym_ids()) or (practitioner_id = auth.uid() and gym_id in (select app_private.staff_gym_ids())));

create policy patients_read on public.gym_service_patients for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy patients_write on public.gym_service_patients for insert to authenticated
  with check (gym_id in (select app_private.staff_gym_ids()));
create policy patients_update on public.gym_service_patients for update to authenticated
  using (gym_id in (select app_private.staff_gym_ids())) with check (gym_id in (select app_private.staff_gym_ids()));

-- private notes: the author's own, and the gym team's while the patient consents to sharing
create policy patient_notes_read on public.gym_service_patient_notes for select to authenticated
  using ((author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
         or (gym_id in (select app_private.staff_gym_ids()) and app_private.patient_consents_to_share(patient_id)));
create policy patient_notes_write on public.gym_service_patient_notes for all to authenticated
  using (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()))
  with check (author_id = auth.uid() and gym_id in (select app_private.staff_gym_ids()));

create policy patient_consents_read on public.gym_service_patient_consents for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy patient_consents_insert on public.gym_service_patient_consents for insert to authenticated
  with check (gym_id in (select app_private.staff_gym_ids()));
create policy patient_consents_update on public.gym_service_patient_consents for update to authenticated
  using (gym_id in (select app_private.staff_gym_ids())) with check (gym_id in (select app_private.staff_gym_ids()));

create policy appointments_read on public.gym_service_appointments for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy attendees_read on public.gym_service_attendees for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
create policy packs_read on public.gym_service_packs for select to authenticated
  using (gym_id in (select app_private.staff_gym_ids()));
