-- Notifications of gym and service events, stored for the catch-up read and broadcast live on the recipient's
-- private channel "user:<profile id>" as the event "notification".

-- Broadcasts: realtime.send as the hosted backend names it. The gateway's realtime server is woken by NOTIFY
-- (sent at commit) and reads the message by id, so payloads of any size travel.
create schema if not exists realtime;

create table realtime.messages (
  id bigserial primary key,
  topic text not null,
  extension text not null default 'broadcast',
  event text not null,
  payload jsonb not null,
  private boolean not null default true,
  inserted_at timestamptz not null default now()
);
create index messages_inserted_at_idx on realtime.messages (inserted_at);

grant usage on schema realtime to authenticator;
grant select on realtime.messages to authenticator;

create function realtime.send(payload jsonb, event text, topic text, private boolean default true) returns void
language plpgsql security definer set search_path = pg_catalog
as $$
declare v_id bigint;
begin
  insert into realtime.messages (topic, event, payload, private)
  values (send.topic, send.event, send.payload, send.private)
  returning id into v_id;
  perform pg_notify('realtime_messages', v_id::text);
  -- Messages only hand over to connected sockets; missed ones are caught up from the notifications table.
  delete from realtime.messages where inserted_at < now() - interval '1 hour';
end
$$;
revoke execute on function realtime.send(jsonb, text, text, boolean) from public;

create function app_private.broadcast_notification() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  perform realtime.send(
    jsonb_build_object('id', new.id, 'type', new.type, 'data', new.data, 'created_at', new.created_at),
    'notification', 'user:' || new.profile_id::text, true);
  return new;
end
$$;
create trigger broadcast_notification after insert on public.notifications
  for each row execute function app_private.broadcast_notification();

create function app_private.display_name(p_profile_id uuid) returns text
language sql stable security definer set search_path = public
as $$ select coalesce(nullif(btrim(full_name), ''), email) from public.profiles where id = p_profile_id $$;

-- One notification per recipient who has not switched this type off in their preferences.
create function app_private.notify_profiles(p_profile_ids uuid[], p_type text, p_data jsonb) returns void
language sql security definer set search_path = public
as $$
  insert into public.notifications (profile_id, type, data)
  select p.id, p_type, p_data
  from public.profiles p
  where p.id = any (p_profile_ids)
    and coalesce(p.notification_prefs ->> p_type, 'true') <> 'false'
$$;

-- The gym's owners and admins, without the people the event is about or who caused it.
create function app_private.gym_admin_ids(p_gym_id uuid, p_except uuid[]) returns uuid[]
language sql stable security definer set search_path = public
as $$
  select coalesce(array_agg(distinct m.profile_id), '{}')
  from public.gym_memberships m
  where m.gym_id = p_gym_id and m.status = 'active' and m.role in ('owner', 'admin')
    and not (m.profile_id = any (array_remove(coalesce(p_except, '{}'), null)))
$$;

create function app_private.gym_name(p_gym_id uuid) returns text
language sql stable security definer set search_path = public
as $$ select name from public.gyms where id = p_gym_id $$;

-- A join request (a pending member) and an accepted staff invitation tell the gym's owners and admins.
create function app_private.notify_membership_events() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  if tg_op = 'INSERT' and new.role = 'client' and new.status = 'pending' then
    perform app_private.notify_profiles(app_private.gym_admin_ids(new.gym_id, array[new.profile_id, auth.uid()]), 'membership_request',
      jsonb_build_object('gymName', app_private.gym_name(new.gym_id),
                         'memberName', app_private.display_name(new.profile_id)));
  elsif tg_op = 'UPDATE' and old.status = 'pending' and new.status = 'active' and new.role <> 'client'
        and new.profile_id = auth.uid() then
    perform app_private.notify_profiles(app_private.gym_admin_ids(new.gym_id, array[new.profile_id, auth.uid()]), 'staff_invite_accepted',
      jsonb_build_object('gymName', app_private.gym_name(new.gym_id),
                         'staffName', app_private.display_name(new.profile_id), 'role', new.role));
  end if;
  return null;
end
$$;
create trigger notify_membership_events after insert or update of status on public.gym_memberships
  for each row execute function app_private.notify_membership_events();

-- The booking that fills the last seat of a class.
create function app_private.notify_class_full() returns trigger
language plpgsql security definer set search_path = public
as $$
declare
  inst public.gym_class_instances;
  taken integer;
begin
  if new.status not in ('booked', 'attended') then return null; end if;
  if tg_op = 'UPDATE' and old.status in ('booked', 'attended') then return null; end if;
  select * into inst from public.gym_class_instances where id = new.instance_id;
  if not found or inst.max_capacity is null or inst.status = 'cancelled' then return null; end if;
  select count(*) into taken from public.gym_class_bookings
  where instance_id = inst.id and status in ('booked', 'attended');
  if taken = inst.max_capacity then
    perform app_private.notify_profiles(app_private.gym_admin_ids(inst.gym_id, array[auth.uid()]), 'class_capacity_full',
      jsonb_build_object('gymName', app_private.gym_name(inst.gym_id), 'className', inst.name,
                         'startsAt', to_jsonb((inst.date + inst.start_time::time)
                                              at time zone app_private.gym_zone(inst.gym_id))));
  end if;
  return null;
end
$$;
create trigger notify_class_full after insert or update of status on public.gym_class_bookings
  for each row execute function app_private.notify_class_full();

-- Bookings and cancellations of a seat tell the session's practitioner, unless they made the change.
create function app_private.notify_service_seat() returns trigger
language plpgsql security definer set search_path = public
as $$
declare
  appt public.gym_service_appointments;
  v_type text;
  v_actor uuid;
begin
  if new.status = 'booked' and (tg_op = 'INSERT' or old.status = 'cancelled') then
    v_type := 'service_booked';
    v_actor := new.booked_by;
  elsif tg_op = 'UPDATE' and new.status = 'cancelled' and old.status <> 'cancelled' then
    v_type := 'service_cancelled';
    v_actor := new.cancelled_by;
  else
    return null;
  end if;
  select * into appt from public.gym_service_appointments where id = new.appointment_id;
  if not found or appt.practitioner_id = v_actor then return null; end if;
  perform app_private.notify_profiles(array[appt.practitioner_id], v_type,
    jsonb_build_object(
      'gymName', app_private.gym_name(appt.gym_id),
      'patientName', (select coalesce(nullif(btrim(p.full_name), ''), app_private.display_name(p.profile_id))
                      from public.gym_service_patients p where p.id = new.patient_id),
      'serviceName', (select s.name from public.gym_services s where s.id = appt.service_id),
      'startsAt', to_jsonb(appt.starts_at)));
  return null;
end
$$;
create trigger notify_service_seat after insert or update of status on public.gym_service_attendees
  for each row execute function app_private.notify_service_seat();

revoke execute on function
  app_private.broadcast_notification(), app_private.display_name(uuid),
  app_private.notify_profiles(uuid[], text, jsonb), app_private.gym_admin_ids(uuid, uuid[]), app_private.gym_name(uuid),
  app_private.notify_membership_events(), app_private.notify_class_full(), app_private.notify_service_seat()
from public;
