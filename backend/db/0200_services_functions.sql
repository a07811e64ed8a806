-- The seven service functions the app queues. Refusals carry the bare code as the message; a replay of an
-- applied call (same client-chosen id or idempotency key) succeeds without applying anything again.

create function app_private.refuse_service(p_code text) returns void
language plpgsql
as $$
begin
  raise exception using message = p_code,
    errcode = case
      when p_code in ('NOT_ALLOWED', 'NOT_AUTHENTICATED') then '42501'
      when p_code like '%\_NOT\_FOUND' then 'P0002'
      else 'P0001'
    end;
end
$$;

create function app_private.service_user() returns uuid
language plpgsql stable
as $$
declare uid uuid := auth.uid();
begin
  if uid is null then
    perform app_private.refuse_service('NOT_AUTHENTICATED');
  end if;
  return uid;
end
$$;

create function app_private.gym_zone(p_gym_id uuid) returns text
language sql stable security definer set search_path = public
as $$ select coalesce(nullif(timezone, ''), 'America/Argentina/Buenos_Aires') from public.gyms where id = p_gym_id $$;

-- Runs the appointment (owner, admin or its own practitioner).
create function app_private.runs_appointment(p_appointment public.gym_service_appointments) returns boolean
language sql stable security definer set search_path = public
as $$
  select app_private.is_gym_admin(p_appointment.gym_id)
      or (p_appointment.practitioner_id = auth.uid() and app_private.is_gym_staff(p_appointment.gym_id))
$$;

-- Whether [p_starts_at, p_ends_at) lies inside one of the practitioner's weekly windows. Windows are wall-clock
-- times of the gym's zone on the local day of the start, compared as instants, so a daylight-saving change
-- inside a window shortens or lengthens it as the clock does.
create function app_private.within_availability(p_gym_id uuid, p_practitioner_id uuid, p_starts_at timestamptz,
                                                p_ends_at timestamptz) returns boolean
language sql stable security definer set search_path = public
as $$
  with local_day as (
    select (p_starts_at at time zone app_private.gym_zone(p_gym_id))::date as d, app_private.gym_zone(p_gym_id) as zone
  )
  select exists (
    select 1 from public.gym_practitioner_availability w, local_day l
    where w.gym_id = p_gym_id and w.practitioner_id = p_practitioner_id
      and w.weekday = extract(dow from l.d)::int
      and p_starts_at >= ((l.d + w.start_time) at time zone l.zone)
      and p_ends_at <= ((l.d + w.end_time) at time zone l.zone))
$$;

-- The pack that pays a session: this service's packs before any-service packs, oldest first; still holding a
-- session and not expired on the session's day in the gym's zone.
create function app_private.pick_pack_for_session(p_patient_id uuid, p_service_id uuid, p_starts_at timestamptz,
                                                  p_gym_id uuid) returns uuid
language sql stable security definer set search_path = public
as $$
  select p.id from public.gym_service_packs p
  where p.gym_id = p_gym_id and p.patient_id = p_patient_id
    and (p.service_id is null or p.service_id = p_service_id)
    and p.sessions_used < p.sessions_total
    and (p.expires_on is null or p.expires_on >= (p_starts_at at time zone app_private.gym_zone(p_gym_id))::date)
  order by (p.service_id is null), p.created_at, p.id
  limit 1
$$;

create function app_private.appointment_status_from_seats(p_appointment_id uuid) returns text
language sql stable security definer set search_path = public
as $$
  select case
    when bool_or(status = 'attended') then 'completed'
    when bool_or(status = 'no_show') and not bool_or(status = 'booked') then 'no_show'
    else 'scheduled'
  end
  from public.gym_service_attendees
  where appointment_id = p_appointment_id and status <> 'cancelled'
$$;

create function public.create_service_appointment(
  p_appointment_id uuid, p_service_id uuid, p_practitioner_id uuid, p_starts_at timestamptz,
  p_patient_id uuid default null, p_attendee_id uuid default null, p_location text default null
) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  svc public.gym_services;
  v_ends_at timestamptz;
begin
  if p_appointment_id is null or p_practitioner_id is null or p_starts_at is null then
    raise exception using errcode = '22004', message = 'p_appointment_id, p_practitioner_id and p_starts_at are required';
  end if;
  if exists (select 1 from public.gym_service_appointments a
             where a.id = p_appointment_id and app_private.is_gym_staff(a.gym_id)) then
    return;  -- applied before
  end if;
  select * into svc from public.gym_services where id = p_service_id;
  if not found or not app_private.is_gym_staff(svc.gym_id) then
    perform app_private.refuse_service('SERVICE_NOT_FOUND');
  end if;
  if not svc.active then
    perform app_private.refuse_service('SERVICE_INACTIVE');
  end if;
  if not (app_private.is_gym_admin(svc.gym_id) or p_practitioner_id = uid) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if not exists (select 1 from public.gym_service_practitioners sp
                 where sp.service_id = svc.id and sp.practitioner_id = p_practitioner_id)
     or not exists (select 1 from public.gym_memberships m
                    where m.gym_id = svc.gym_id and m.profile_id = p_practitioner_id and m.status = 'active'
                      and m.role in ('owner', 'admin', 'practitioner')) then
    perform app_private.refuse_service('PRACTITIONER_NOT_ASSIGNED');
  end if;
  if p_starts_at < now() then
    perform app_private.refuse_service('SLOT_IN_PAST');
  end if;
  v_ends_at := p_starts_at + make_interval(mins => svc.duration_min);
  if not app_private.within_availability(svc.gym_id, p_practitioner_id, p_starts_at, v_ends_at) then
    perform app_private.refuse_service('OUTSIDE_AVAILABILITY');
  end if;
  if exists (select 1 from public.gym_practitioner_time_off t
             where t.gym_id = svc.gym_id and t.practitioner_id = p_practitioner_id
               and t.starts_at < v_ends_at and t.ends_at > p_starts_at) then
    perform app_private.refuse_service('PRACTITIONER_TIME_OFF');
  end if;
  if p_patient_id is not null
     and not exists (select 1 from public.gym_service_patients where id = p_patient_id and gym_id = svc.gym_id) then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  begin
    insert into public.gym_service_appointments
      (id, gym_id, service_id, practitioner_id, starts_at, ends_at, capacity, price, currency, status, location, created_by)
    values (p_appointment_id, svc.gym_id, svc.id, p_practitioner_id, p_starts_at, v_ends_at, svc.capacity, svc.price,
            svc.currency, 'scheduled', nullif(btrim(p_location), ''), uid);
  exception when exclusion_violation then
    raise exception using errcode = '23P01', message = 'SLOT_TAKEN';
  end;
  if p_patient_id is not null then
    insert into public.gym_service_attendees (id, gym_id, appointment_id, patient_id, status, booked_by)
    values (coalesce(p_attendee_id, gen_random_uuid()), svc.gym_id, p_appointment_id, p_patient_id, 'booked', uid);
  end if;
end
$$;

create function public.add_service_attendee(p_attendee_id uuid, p_appointment_id uuid, p_patient_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  appt public.gym_service_appointments;
  seat public.gym_service_attendees;
  taken integer;
begin
  if p_attendee_id is null then
    raise exception using errcode = '22004', message = 'p_attendee_id is required';
  end if;
  select * into appt from public.gym_service_appointments where id = p_appointment_id for update;
  if not found or not app_private.is_gym_staff(appt.gym_id) then
    perform app_private.refuse_service('APPOINTMENT_NOT_FOUND');
  end if;
  select * into seat from public.gym_service_attendees where id = p_attendee_id for update;
  if found then
    if seat.appointment_id <> appt.id or seat.patient_id is distinct from p_patient_id then
      perform app_private.refuse_service('NOT_ALLOWED');
    end if;
    if seat.status <> 'cancelled' then
      return;  -- applied before
    end if;
  end if;
  if not app_private.runs_appointment(appt) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if appt.status <> 'scheduled' then
    perform app_private.refuse_service('APPOINTMENT_NOT_SCHEDULED');
  end if;
  if not exists (select 1 from public.gym_service_patients where id = p_patient_id and gym_id = appt.gym_id) then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  select count(*) into taken from public.gym_service_attendees
  where appointment_id = appt.id and status in ('booked', 'attended');
  if taken >= appt.capacity
     or exists (select 1 from public.gym_service_attendees where appointment_id = appt.id
                and patient_id = p_patient_id and status in ('booked', 'attended')) then
    perform app_private.refuse_service('APPOINTMENT_FULL');
  end if;
  if seat.id is not null then
    update public.gym_service_attendees
    set status = 'booked', cancelled_at = null, cancelled_by = null, booked_by = uid, booked_at = now()
    where id = seat.id;
  else
    insert into public.gym_service_attendees (id, gym_id, appointment_id, patient_id, status, booked_by)
    values (p_attendee_id, appt.gym_id, appt.id, p_patient_id, 'booked', uid);
  end if;
end
$$;

create function public.cancel_service_attendance(p_attendee_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  seat public.gym_service_attendees;
  appt public.gym_service_appointments;
  kind text;
begin
  select * into seat from public.gym_service_attendees where id = p_attendee_id;
  if not found or not app_private.is_gym_staff(seat.gym_id) then
    perform app_private.refuse_service('ATTENDEE_NOT_FOUND');
  end if;
  select * into appt from public.gym_service_appointments where id = seat.appointment_id for update;
  if not found then
    perform app_private.refuse_service('APPOINTMENT_NOT_FOUND');
  end if;
  select * into seat from public.gym_service_attendees where id = p_attendee_id for update;
  if not app_private.runs_appointment(appt) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if seat.status = 'cancelled' then
    return;  -- applied before
  end if;
  if appt.status = 'cancelled' then
    perform app_private.refuse_service('APPOINTMENT_NOT_SCHEDULED');
  end if;
  if seat.status <> 'booked' then
    perform app_private.refuse_service('ATTENDANCE_ALREADY_MARKED');
  end if;
  -- A session that is over can only be marked attended or no-show.
  if appt.ends_at <= now() then
    perform app_private.refuse_service('CANCEL_TOO_LATE');
  end if;
  update public.gym_service_attendees set status = 'cancelled', cancelled_at = now(), cancelled_by = uid
  where id = seat.id;
  select s.kind into kind from public.gym_services s where s.id = appt.service_id;
  if kind = 'individual' and not exists (select 1 from public.gym_service_attendees
                                         where appointment_id = appt.id and status in ('booked', 'attended')) then
    update public.gym_service_appointments set status = 'cancelled', cancelled_at = now(), cancelled_by = uid
    where id = appt.id;
  end if;
end
$$;

create function public.cancel_service_appointment(p_appointment_id uuid) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  appt public.gym_service_appointments;
begin
  select * into appt from public.gym_service_appointments where id = p_appointment_id for update;
  if not found or not app_private.is_gym_staff(appt.gym_id) then
    perform app_private.refuse_service('APPOINTMENT_NOT_FOUND');
  end if;
  if not app_private.runs_appointment(appt) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if appt.status = 'cancelled' then
    return;  -- applied before
  end if;
  if exists (select 1 from public.gym_service_attendees
             where appointment_id = appt.id and status in ('attended', 'no_show')) then
    perform app_private.refuse_service('ATTENDANCE_ALREADY_MARKED');
  end if;
  if appt.ends_at <= now() then
    perform app_private.refuse_service('CANCEL_TOO_LATE');
  end if;
  update public.gym_service_appointments set status = 'cancelled', cancelled_at = now(), cancelled_by = uid
  where id = appt.id;
  update public.gym_service_attendees set status = 'cancelled', cancelled_at = now(), cancelled_by = uid
  where appointment_id = appt.id and status = 'booked';
end
$$;

create function public.mark_service_attendance(p_attendee_id uuid, p_status text) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  seat public.gym_service_attendees;
  appt public.gym_service_appointments;
  v_pack uuid;
begin
  if p_status is null or p_status not in ('attended', 'no_show', 'booked') then
    raise exception using errcode = '22023', message = 'p_status must be attended, no_show or booked';
  end if;
  select * into seat from public.gym_service_attendees where id = p_attendee_id;
  if not found or not app_private.is_gym_staff(seat.gym_id) then
    perform app_private.refuse_service('ATTENDEE_NOT_FOUND');
  end if;
  select * into appt from public.gym_service_appointments where id = seat.appointment_id for update;
  if not found then
    perform app_private.refuse_service('APPOINTMENT_NOT_FOUND');
  end if;
  select * into seat from public.gym_service_attendees where id = p_attendee_id for update;
  if not app_private.runs_appointment(appt) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if seat.status = 'cancelled' then
    perform app_private.refuse_service('ATTENDANCE_CANCELLED');
  end if;
  if appt.status = 'cancelled' then
    perform app_private.refuse_service('APPOINTMENT_NOT_SCHEDULED');
  end if;
  if seat.status = p_status then
    return;  -- applied before
  end if;
  -- A marked seat goes back to booked before it can be marked otherwise.
  if seat.status <> 'booked' and p_status <> 'booked' then
    perform app_private.refuse_service('ATTENDANCE_ALREADY_MARKED');
  end if;

  v_pack := seat.pack_id;
  if p_status = 'attended' and seat.finance_id is null and seat.pack_id is null then
    v_pack := app_private.pick_pack_for_session(seat.patient_id, appt.service_id, appt.starts_at, appt.gym_id);
    if v_pack is not null then
      -- Re-checked under the row lock: two sessions attended at once cannot both take a pack's last session.
      update public.gym_service_packs set sessions_used = sessions_used + 1
      where id = v_pack and sessions_used < sessions_total
      returning id into v_pack;
    end if;
  elsif seat.status = 'attended' and seat.pack_id is not null then
    update public.gym_service_packs set sessions_used = greatest(0, sessions_used - 1) where id = seat.pack_id;
    v_pack := null;
  end if;
  update public.gym_service_attendees set status = p_status, pack_id = v_pack where id = seat.id;
  update public.gym_service_appointments set status = app_private.appointment_status_from_seats(appt.id)
  where id = appt.id;
end
$$;

create function public.sell_service_pack(
  p_pack_id uuid, p_patient_id uuid, p_service_id uuid, p_sessions_total integer, p_price numeric,
  p_expires_on date default null
) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  patient public.gym_service_patients;
  v_currency text;
begin
  if p_pack_id is null then
    raise exception using errcode = '22004', message = 'p_pack_id is required';
  end if;
  if exists (select 1 from public.gym_service_packs k where k.id = p_pack_id and app_private.is_gym_staff(k.gym_id)) then
    return;  -- applied before
  end if;
  select * into patient from public.gym_service_patients where id = p_patient_id;
  if not found or not app_private.is_gym_staff(patient.gym_id) then
    perform app_private.refuse_service('PATIENT_NOT_FOUND');
  end if;
  if not app_private.is_gym_admin(patient.gym_id) then
    perform app_private.refuse_service('NOT_ALLOWED');
  end if;
  if p_sessions_total is null or p_sessions_total < 1 or p_sessions_total > 500 then
    raise exception using errcode = '22023', message = 'p_sessions_total must be between 1 and 500';
  end if;
  if p_price is null or p_price < 0 or p_price > 1000000000 then
    raise exception using errcode = '22023', message = 'p_price must be between 0 and 1000000000';
  end if;
  if p_service_id is not null then
    select s.currency into v_currency from public.gym_services s where s.id = p_service_id and s.gym_id = patient.gym_id;
    if not found then
      perform app_private.refuse_service('SERVICE_NOT_FOUND');
    end if;
  else
    select g.currency into v_currency from public.gyms g where g.id = patient.gym_id;
  end if;
  insert into public.gym_service_packs (id, gym_id, patient_id, service_id, sessions_total, price, currency, expires_on, sold_by)
  values (p_pack_id, patient.gym_id, patient.id, p_service_id, p_sessions_total, p_price, v_currency, p_expires_on, uid);
end
$$;

-- The category of a service payment: the one given (an income category of the gym), else the gym's default
-- income category "services".
create function app_private.service_payment_category(p_gym_id uuid, p_category_id uuid) returns uuid
language plpgsql stable security definer set search_path = public
as $$
declare v_id uuid;
begin
  if p_category_id is not null then
    perform app_private.check_income_category(p_gym_id, p_category_id);
    return p_category_id;
  end if;
  select id into v_id from public.finance_categories
  where gym_id = p_gym_id and type = 'income' and is_default and name = 'services' and not archived
  order by sort_order, created_at limit 1;
  if v_id is null then
    perform app_private.refuse_service('SERVICES_CATEGORY_MISSING');
  end if;
  return v_id;
end
$$;

create function public.register_service_payment(
  p_idempotency_key uuid, p_attendee_id uuid, p_pack_id uuid, p_amount numeric, p_category_id uuid, p_paid_on date
) returns void
language plpgsql security definer set search_path = public
as $$
declare
  uid uuid := app_private.service_user();
  seat public.gym_service_attendees;
  appt public.gym_service_appointments;
  pack public.gym_service_packs;
  v_gym uuid;
  v_patient uuid;
  v_currency text;
  v_category uuid;
  v_admin boolean;
  v_today date;
begin
  if (p_attendee_id is null) = (p_pack_id is null) then
    raise exception using errcode = '22023', message = 'a service payment targets exactly one of attendee or pack';
  end if;
  if p_paid_on is null then
    raise exception using errcode = '22004', message = 'p_paid_on is required';
  end if;
  if not app_private.claim_idempotency_key(p_idempotency_key, 'register_service_payment') then
    return;  -- applied before
  end if;

  if p_attendee_id is not null then
    select * into seat from public.gym_service_attendees where id = p_attendee_id for update;
    if not found or not app_private.is_gym_staff(seat.gym_id) then
      perform app_private.refuse_service('ATTENDEE_NOT_FOUND');
    end if;
    select * into appt from public.gym_service_appointments where id = seat.appointment_id;
    if not found then
      perform app_private.refuse_service('APPOINTMENT_NOT_FOUND');
    end if;
    v_gym := seat.gym_id;
    v_admin := app_private.is_gym_admin(v_gym);
    if not v_admin and not (appt.practitioner_id = uid
                            and app_private.has_gym_role(v_gym, array['practitioner'])
                            and exists (select 1 from public.gyms g
                                        where g.id = v_gym and g.practitioners_can_collect_payments)) then
      perform app_private.refuse_service('NOT_ALLOWED');
    end if;
    if seat.status = 'cancelled' or appt.status = 'cancelled' then
      perform app_private.refuse_service('APPOINTMENT_NOT_SCHEDULED');
    end if;
    if seat.finance_id is not null then
      perform app_private.refuse_service('ALREADY_PAID');
    end if;
    if seat.pack_id is not null then
      perform app_private.refuse_service('COVERED_BY_PACK');
    end if;
    v_patient := seat.patient_id;
    v_currency := appt.currency;
  else
    select * into pack from public.gym_service_packs where id = p_pack_id for update;
    if not found or not app_private.is_gym_staff(pack.gym_id) then
      perform app_private.refuse_service('PACK_NOT_FOUND');
    end if;
    v_gym := pack.gym_id;
    v_admin := app_private.is_gym_admin(v_gym);
    if not v_admin then
      perform app_private.refuse_service('NOT_ALLOWED');
    end if;
    if pack.finance_id is not null then
      perform app_private.refuse_service('ALREADY_PAID');
    end if;
    v_patient := pack.patient_id;
    v_currency := pack.currency;
  end if;

  perform app_private.check_amount(p_amount);
  if not v_admin then
    -- A practitioner collects the session price, dated within the last 7 days of the gym's calendar, under
    -- the gym's default category.
    v_today := (now() at time zone app_private.gym_zone(v_gym))::date;
    if p_amount <> appt.price or p_paid_on < v_today - 7 or p_paid_on > v_today then
      perform app_private.refuse_service('NOT_ALLOWED');
    end if;
    v_category := app_private.service_payment_category(v_gym, null);
  else
    v_category := app_private.service_payment_category(v_gym, p_category_id);
  end if;

  insert into public.gym_finances (id, gym_id, category_id, amount, currency, description, client_id, recorded_by,
                                   transaction_date, source)
  values (p_idempotency_key, v_gym, v_category, p_amount, v_currency, null,
          (select profile_id from public.gym_service_patients where id = v_patient), uid, p_paid_on, 'services');
  if p_attendee_id is not null then
    update public.gym_service_attendees set finance_id = p_idempotency_key, paid_at = now() where id = seat.id;
  else
    update public.gym_service_packs set finance_id = p_idempotency_key, paid_at = now() where id = pack.id;
  end if;
end
$$;

revoke execute on function
  public.create_service_appointment(uuid, uuid, uuid, timestamptz, uuid, uuid, text),
  public.add_service_attendee(uuid, uuid, uuid),
  public.cancel_service_attendance(uuid),
  public.cancel_service_appointment(uuid),
  public.mark_service_attendance(uuid, text),
  public.sell_service_pack(uuid, uuid, uuid, integer, numeric, date),
  public.register_service_payment(uuid, uuid, uuid, numeric, uuid, date)
from public;
grant execute on function
  public.create_service_appointment(uuid, uuid, uuid, timestamptz, uuid, uuid, text),
  public.add_service_attendee(uuid, uuid, uuid),
  public.cancel_service_attendance(uuid),
  public.cancel_service_appointment(uuid),
  public.mark_service_attendance(uuid, text),
  public.sell_service_pack(uuid, uuid, uuid, integer, numeric, date),
  public.register_service_payment(uuid, uuid, uuid, numeric, uuid, date)
to authenticated;

revoke execute on function
  app_private.refuse_service(text), app_private.service_user(), app_private.gym_zone(uuid),
  app_private.runs_appointment(public.gym_service_appointments),
  app_private.within_availability(uuid, uuid, timestamptz, timestamptz),
  app_private.pick_pack_for_session(uuid, uuid, timestamptz, uuid),
  app_private.appointment_status_from_seats(uuid), app_private.service_payment_category(uuid, uuid)
from public;
