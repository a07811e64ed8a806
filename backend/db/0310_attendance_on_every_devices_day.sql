-- A class's day is the device's own, not the gym zone's, so a mark is taken for a class dated up to today in the
-- easternmost zone on Earth (UTC+14): no device is refused on its own day, and no class is marked days ahead.
create or replace function app_private.guard_booking_status() returns trigger
language plpgsql set search_path = public
as $$
declare
  v_date date;
begin
  if not app_private.is_client_write() then
    return new;
  end if;
  new.cancelled_at := old.cancelled_at;
  if new.status is not distinct from old.status then
    return new;
  end if;
  if old.status = 'cancelled' then
    raise exception using errcode = '42501', message = 'a cancelled booking stays cancelled';
  end if;
  if new.status not in ('attended', 'no_show') then
    raise exception using errcode = '42501', message = 'a booking is only marked attended or no-show';
  end if;
  select i.date into v_date from public.gym_class_instances i where i.id = old.instance_id;
  if v_date > ((now() at time zone 'UTC') + interval '14 hours')::date then
    raise exception using errcode = '42501', message = 'attendance is marked from the day of the class on';
  end if;
  return new;
end
$$;
