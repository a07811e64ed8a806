import { randomUUID } from 'node:crypto';
import { addMember, newClient, signUp, type TestUser } from './helpers';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { sql } from './database';
import { testInstance } from './instance';
import { eventually } from './live-client';
import { book, hoursAgo, servicesGym, upcomingAt } from './services-fixture';

type Refusal = { code?: string; message?: string } | null;

function refusedWith(error: Refusal, code: string) {
  expect(error?.message).toBe(code);
}

describe('booking appointments', () => {
  it('books a session with its seat, and a replay of the same call changes nothing', async () => {
    const g = await servicesGym();
    const call = { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0], location: ' Room 2 ' };
    const first = await book(g.owner, call);
    expect(first.error).toBeNull();
    const again = await book(g.owner, call, { appointment: first.appointmentId, attendee: first.attendeeId! });
    expect(again.error).toBeNull();

    const { data: appts } = await g.owner.client.from('gym_service_appointments')
      .select('id, status, capacity, price, currency, location, starts_at, ends_at, created_by').eq('gym_id', g.gymId);
    expect(appts).toHaveLength(1);
    expect(appts![0]).toMatchObject({ id: first.appointmentId, status: 'scheduled', capacity: 1, currency: 'EUR', location: 'Room 2', created_by: g.owner.id });
    expect(Number(appts![0].price)).toBe(50);
    expect(new Date(appts![0].ends_at).getTime() - new Date(appts![0].starts_at).getTime()).toBe(3600_000);
    const { data: seats } = await g.owner.client.from('gym_service_attendees').select('id, patient_id, status').eq('appointment_id', first.appointmentId);
    expect(seats).toEqual([{ id: first.attendeeId, patient_id: g.patients[0], status: 'booked' }]);
  });

  it('refuses bookings with the catalogue codes', async () => {
    const g = await servicesGym();
    const outsider = await servicesGym();
    const retired = randomUUID();
    const unassigned = randomUUID();
    const added = await g.owner.client.from('gym_services').insert([
      { id: retired, gym_id: g.gymId, name: 'Old', duration_min: 30, active: false },
      { id: unassigned, gym_id: g.gymId, name: 'Nobody', duration_min: 30, active: true },
    ]);
    expect(added.error).toBeNull();
    await g.owner.client.from('gym_service_practitioners').insert({ id: randomUUID(), gym_id: g.gymId, service_id: retired, practitioner_id: g.practitioner.id });
    await g.owner.client.from('gym_practitioner_time_off').insert({
      id: randomUUID(), gym_id: g.gymId, practitioner_id: g.practitioner.id, starts_at: upcomingAt(13), ends_at: upcomingAt(15),
    });
    const base = { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: null };
    const cases: Array<[string, Parameters<typeof book>[0], Partial<Parameters<typeof book>[1]>, string]> = [
      ['an unknown service', g.owner, { service: randomUUID() }, 'SERVICE_NOT_FOUND'],
      ['another gym\'s service', g.owner, { service: outsider.individual }, 'SERVICE_NOT_FOUND'],
      ['a retired service', g.owner, { service: retired }, 'SERVICE_INACTIVE'],
      ['a practitioner booking for the owner', g.practitioner, { practitioner: g.owner.id }, 'NOT_ALLOWED'],
      ['a service the practitioner does not deliver', g.owner, { service: unassigned }, 'PRACTITIONER_NOT_ASSIGNED'],
      ['a start in the past', g.owner, { startsAt: hoursAgo(2) }, 'SLOT_IN_PAST'],
      ['time off', g.owner, { startsAt: upcomingAt(14) }, 'PRACTITIONER_TIME_OFF'],
      ['a patient of another gym', g.owner, { patient: outsider.patients[0] }, 'PATIENT_NOT_FOUND'],
    ];
    for (const [label, user, change, code] of cases) {
      const { error } = await book(user, { ...base, ...change });
      expect(error?.message, label).toBe(code);
    }
    const anonymous = await newClient().rpc('create_service_appointment', {
      p_appointment_id: randomUUID(), p_service_id: g.individual, p_practitioner_id: g.practitioner.id,
      p_starts_at: upcomingAt(9), p_patient_id: null, p_attendee_id: null, p_location: null,
    });
    expect(anonymous.error).not.toBeNull();
    const { count } = await g.owner.client.from('gym_service_appointments').select('id', { count: 'exact', head: true }).eq('gym_id', g.gymId);
    expect(count).toBe(0);
  });

  it('refuses an overlapping booking of the same practitioner as SLOT_TAKEN through the exclusion constraint', async () => {
    const g = await servicesGym();
    const at = upcomingAt(9);
    expect((await book(g.practitioner, { service: g.individual, practitioner: g.practitioner.id, startsAt: at })).error).toBeNull();
    const half = new Date(new Date(at).getTime() + 30 * 60_000).toISOString();
    const overlapping = await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: half });
    expect(overlapping.error?.code).toBe('23P01');
    refusedWith(overlapping.error, 'SLOT_TAKEN');
    // Touching ends do not overlap.
    const after = new Date(new Date(at).getTime() + 60 * 60_000).toISOString();
    expect((await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: after })).error).toBeNull();

    // Two devices booking the same slot at once: exactly one wins.
    const race = upcomingAt(11);
    const results = await Promise.all([g.owner, g.practitioner].map((u) =>
      book(u, { service: g.individual, practitioner: g.practitioner.id, startsAt: race })));
    expect(results.filter((r) => r.error === null)).toHaveLength(1);
    expect(results.find((r) => r.error)?.error?.code).toBe('23P01');
  });

  it('books only inside the availability windows, read in the gym\'s zone', async () => {
    // Mondays 09:00-13:00 in Buenos Aires (UTC-3, no daylight saving).
    const g = await servicesGym({ zone: 'America/Argentina/Buenos_Aires', windows: [{ weekday: 1, start: '09:00', end: '13:00' }] });
    const monday = nextWeekday(1);
    const at = (local: string) => new Date(`${monday}T${local}:00-03:00`).toISOString();
    const cases: Array<[string, string, string | null]> = [
      ['the window start', at('09:00'), null],
      ['ending at the window end', at('12:00'), null],
      ['ending after the window', at('12:30'), 'OUTSIDE_AVAILABILITY'],
      ['before the window', at('08:30'), 'OUTSIDE_AVAILABILITY'],
      // 22:00 in Buenos Aires is already Tuesday in UTC: the gym's Monday counts.
      ['Monday evening, Tuesday in UTC', at('22:00'), 'OUTSIDE_AVAILABILITY'],
    ];
    for (const [label, startsAt, code] of cases) {
      const { error } = await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt });
      expect(error?.message ?? null, label).toBe(code);
    }
  });

  it('measures windows across a daylight-saving change as the clock runs', async () => {
    // Madrid: 2027-03-28 jumps from 02:00 to 03:00; 2027-10-31 falls back from 03:00 to 02:00. Both are Sundays.
    const g = await servicesGym({
      zone: 'Europe/Madrid',
      windows: [{ weekday: 0, start: '01:00', end: '04:00' }],
    });
    const long = randomUUID();
    const longer = randomUUID();
    await g.owner.client.from('gym_services').insert([
      { id: long, gym_id: g.gymId, name: 'Long', duration_min: 150, price: 10 },
      { id: longer, gym_id: g.gymId, name: 'Longer', duration_min: 210, price: 10 },
    ]);
    await g.owner.client.from('gym_service_practitioners').insert([long, longer].map((service) =>
      ({ id: randomUUID(), gym_id: g.gymId, service_id: service, practitioner_id: g.practitioner.id })));

    // Spring: the window holds only two real hours, so 01:30 + 150 min ends at 05:00 on the clock
    // (wall-clock arithmetic would say 04:00 and accept it).
    const spring = await book(g.owner, { service: long, practitioner: g.practitioner.id, startsAt: '2027-03-28T00:30:00Z' });
    refusedWith(spring.error, 'OUTSIDE_AVAILABILITY');
    // 01:00 + 60 min is 03:00 on the clock, inside.
    expect((await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: '2027-03-28T00:00:00Z' })).error).toBeNull();

    // Autumn: the window holds four real hours, so 01:00 + 210 min ends at 03:30 on the clock, inside
    // (wall-clock arithmetic would say 04:30 and refuse it).
    const autumn = await book(g.owner, { service: longer, practitioner: g.practitioner.id, startsAt: '2027-10-30T23:00:00Z' });
    expect(autumn.error).toBeNull();
  });
});

function nextWeekday(weekday: number): string {
  const d = new Date();
  d.setUTCDate(d.getUTCDate() + 7 + ((weekday - d.getUTCDay() + 7) % 7));
  return d.toISOString().slice(0, 10);
}

describe('seats and attendance', () => {
  it('adds seats up to the capacity, refuses a second seat of one patient, and revives a cancelled seat', async () => {
    const g = await servicesGym();
    const { appointmentId, attendeeId } = await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    const add = (patient: string, id: string = randomUUID(), user = g.owner) =>
      user.client.rpc('add_service_attendee', { p_attendee_id: id, p_appointment_id: appointmentId, p_patient_id: patient });

    refusedWith((await add(g.patients[0])).error, 'APPOINTMENT_FULL');
    // The practitioner seats a patient they registered themselves.
    const walkIn = randomUUID();
    expect((await g.practitioner.client.from('gym_service_patients')
      .insert({ id: walkIn, gym_id: g.gymId, full_name: 'Walk In', phone: '555-1234' })).error).toBeNull();
    const second = randomUUID();
    expect((await add(walkIn, second, g.practitioner)).error).toBeNull();
    expect((await add(walkIn, second)).error).toBeNull();  // replay
    refusedWith((await add(g.patients[2])).error, 'APPOINTMENT_FULL');
    refusedWith((await add(randomUUID())).error, 'PATIENT_NOT_FOUND');
    refusedWith((await g.owner.client.rpc('add_service_attendee', { p_attendee_id: randomUUID(), p_appointment_id: randomUUID(), p_patient_id: g.patients[2] })).error, 'APPOINTMENT_NOT_FOUND');

    expect((await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId })).error).toBeNull();
    expect((await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId })).error).toBeNull();  // replay
    // A group session stays scheduled when one of its seats is cancelled; the freed seat is revived under its id.
    expect((await add(g.patients[0], attendeeId!)).error).toBeNull();
    const { data: seats } = await g.owner.client.from('gym_service_attendees').select('id, status').eq('appointment_id', appointmentId).order('created_at');
    expect(seats).toEqual([{ id: attendeeId, status: 'booked' }, { id: second, status: 'booked' }]);
  });

  it('cancels the last seat of an individual session together with the session', async () => {
    const g = await servicesGym();
    const { appointmentId, attendeeId } = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    expect((await g.practitioner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId })).error).toBeNull();
    const { data } = await g.owner.client.from('gym_service_appointments').select('status, cancelled_by').eq('id', appointmentId).single();
    expect(data).toEqual({ status: 'cancelled', cancelled_by: g.practitioner.id });
    refusedWith((await g.owner.client.rpc('add_service_attendee', { p_attendee_id: randomUUID(), p_appointment_id: appointmentId, p_patient_id: g.patients[1] })).error, 'APPOINTMENT_NOT_SCHEDULED');
    refusedWith((await g.owner.client.rpc('mark_service_attendance', { p_attendee_id: attendeeId, p_status: 'attended' })).error, 'ATTENDANCE_CANCELLED');
    refusedWith((await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: randomUUID() })).error, 'ATTENDEE_NOT_FOUND');
  });

  it('marks attendance through its state machine, taking a pack and giving it back on undo', async () => {
    const g = await servicesGym();
    const { appointmentId, attendeeId } = await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    const anyService = randomUUID();
    const thisService = randomUUID();
    for (const [id, service] of [[anyService, null], [thisService, g.group]] as const) {
      const sold = await g.owner.client.rpc('sell_service_pack', { p_pack_id: id, p_patient_id: g.patients[0], p_service_id: service, p_sessions_total: 5, p_price: 80, p_expires_on: null });
      expect(sold.error).toBeNull();
    }
    const mark = (status: string, user = g.practitioner) => user.client.rpc('mark_service_attendance', { p_attendee_id: attendeeId, p_status: status });
    const state = async () => {
      const { data: seat } = await g.owner.client.from('gym_service_attendees').select('status, pack_id').eq('id', attendeeId).single();
      const { data: appt } = await g.owner.client.from('gym_service_appointments').select('status').eq('id', appointmentId).single();
      const { data: packs } = await g.owner.client.from('gym_service_packs').select('id, sessions_used').eq('patient_id', g.patients[0]);
      return { seat, appointment: appt!.status, used: Object.fromEntries(packs!.map((p) => [p.id, p.sessions_used])) };
    };

    expect((await mark('attended')).error).toBeNull();
    expect((await mark('attended')).error).toBeNull();  // replay: the pack is taken once
    expect(await state()).toEqual({ seat: { status: 'attended', pack_id: thisService }, appointment: 'completed', used: { [anyService]: 0, [thisService]: 1 } });
    refusedWith((await mark('no_show')).error, 'ATTENDANCE_ALREADY_MARKED');
    refusedWith((await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId })).error, 'ATTENDANCE_ALREADY_MARKED');
    refusedWith((await g.owner.client.rpc('cancel_service_appointment', { p_appointment_id: appointmentId })).error, 'ATTENDANCE_ALREADY_MARKED');

    expect((await mark('booked')).error).toBeNull();
    expect(await state()).toEqual({ seat: { status: 'booked', pack_id: null }, appointment: 'scheduled', used: { [anyService]: 0, [thisService]: 0 } });
    expect((await mark('no_show')).error).toBeNull();
    expect((await state()).appointment).toBe('no_show');
  });

  it('gives a pack\'s last session to only one of two sessions attended at once', async () => {
    const g = await servicesGym();
    const pack = randomUUID();
    await g.owner.client.rpc('sell_service_pack', { p_pack_id: pack, p_patient_id: g.patients[0], p_service_id: null, p_sessions_total: 1, p_price: 30, p_expires_on: null });
    const seats = await Promise.all([9, 11].map(async (h) =>
      (await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(h), patient: g.patients[0] })).attendeeId));
    const marks = await Promise.all(seats.map((id) => g.owner.client.rpc('mark_service_attendance', { p_attendee_id: id, p_status: 'attended' })));
    expect(marks.map((m) => m.error)).toEqual([null, null]);
    const { data } = await g.owner.client.from('gym_service_attendees').select('pack_id').in('id', seats as string[]);
    expect(data!.filter((r) => r.pack_id === pack)).toHaveLength(1);
    const { data: sold } = await g.owner.client.from('gym_service_packs').select('sessions_used').eq('id', pack).single();
    expect(sold!.sessions_used).toBe(1);
  });

  it('lets only the session\'s practitioner and the gym\'s admins act on it', async () => {
    const g = await servicesGym();
    const other = await servicesGym();
    const { appointmentId, attendeeId } = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    // Outside the gym the session does not exist; another practitioner of another gym sees nothing.
    refusedWith((await other.practitioner.client.rpc('cancel_service_appointment', { p_appointment_id: appointmentId })).error, 'APPOINTMENT_NOT_FOUND');
    refusedWith((await other.owner.client.rpc('mark_service_attendance', { p_attendee_id: attendeeId, p_status: 'attended' })).error, 'ATTENDEE_NOT_FOUND');

    expect((await g.practitioner.client.rpc('cancel_service_appointment', { p_appointment_id: appointmentId })).error).toBeNull();
    expect((await g.owner.client.rpc('cancel_service_appointment', { p_appointment_id: appointmentId })).error).toBeNull();  // replay
    const { data: seat } = await g.owner.client.from('gym_service_attendees').select('status').eq('id', attendeeId).single();
    expect(seat!.status).toBe('cancelled');
  });

  it('refuses to cancel a session that is over', async () => {
    const g = await servicesGym();
    const appointmentId = randomUUID();
    const attendeeId = randomUUID();
    sql(`insert into gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, status)
         values ('${appointmentId}', '${g.gymId}', '${g.individual}', '${g.practitioner.id}', now() - interval '3 hours', now() - interval '2 hours', 'scheduled');
         insert into gym_service_attendees (id, gym_id, appointment_id, patient_id, status)
         values ('${attendeeId}', '${g.gymId}', '${appointmentId}', '${g.patients[0]}', 'booked')`);
    refusedWith((await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId })).error, 'CANCEL_TOO_LATE');
    refusedWith((await g.owner.client.rpc('cancel_service_appointment', { p_appointment_id: appointmentId })).error, 'CANCEL_TOO_LATE');
    expect((await g.owner.client.rpc('mark_service_attendance', { p_attendee_id: attendeeId, p_status: 'no_show' })).error).toBeNull();
  });
});

describe('packs and payments', () => {
  async function financeRows(g: Awaited<ReturnType<typeof servicesGym>>) {
    const { data } = await g.owner.client.from('gym_finances').select('id, amount, currency, source, category_id, transaction_date, recorded_by').eq('gym_id', g.gymId);
    return data!;
  }
  async function servicesCategory(g: Awaited<ReturnType<typeof servicesGym>>) {
    const { data } = await g.owner.client.from('finance_categories').select('id').eq('gym_id', g.gymId).eq('name', 'services').single();
    return data!.id as string;
  }
  const today = () => new Date().toISOString().slice(0, 10);
  const daysAgo = (n: number) => new Date(Date.now() - n * 86400_000).toISOString().slice(0, 10);

  it('sells packs to owners and admins only, once per id', async () => {
    const g = await servicesGym();
    const id = randomUUID();
    const sell = (user = g.owner, change: Record<string, unknown> = {}) => user.client.rpc('sell_service_pack', {
      p_pack_id: id, p_patient_id: g.patients[0], p_service_id: g.individual, p_sessions_total: 10, p_price: 400, p_expires_on: '2030-01-31', ...change,
    });
    refusedWith((await sell(g.practitioner)).error, 'NOT_ALLOWED');
    refusedWith((await sell(g.owner, { p_patient_id: randomUUID() })).error, 'PATIENT_NOT_FOUND');
    refusedWith((await sell(g.owner, { p_service_id: randomUUID() })).error, 'SERVICE_NOT_FOUND');
    expect((await sell()).error).toBeNull();
    expect((await sell()).error).toBeNull();
    const { data } = await g.owner.client.from('gym_service_packs').select('id, sessions_total, sessions_used, currency, expires_on, sold_by').eq('gym_id', g.gymId);
    expect(data).toEqual([{ id, sessions_total: 10, sessions_used: 0, currency: 'EUR', expires_on: '2030-01-31', sold_by: g.owner.id }]);
  });

  it('records a seat payment once under its key, in the default services category', async () => {
    const g = await servicesGym();
    const { attendeeId } = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    const key = randomUUID();
    const pay = () => g.owner.client.rpc('register_service_payment', { p_idempotency_key: key, p_attendee_id: attendeeId, p_pack_id: null, p_amount: 45, p_category_id: null, p_paid_on: today() });
    expect((await pay()).error).toBeNull();
    expect((await pay()).error).toBeNull();
    expect(await financeRows(g)).toEqual([{ id: key, amount: 45, currency: 'EUR', source: 'services', category_id: await servicesCategory(g), transaction_date: today(), recorded_by: g.owner.id }]);
    const { data: seat } = await g.owner.client.from('gym_service_attendees').select('finance_id').eq('id', attendeeId).single();
    expect(seat!.finance_id).toBe(key);
    refusedWith((await g.owner.client.rpc('register_service_payment', { p_idempotency_key: randomUUID(), p_attendee_id: attendeeId, p_pack_id: null, p_amount: 45, p_category_id: null, p_paid_on: today() })).error, 'ALREADY_PAID');
  });

  it('refuses seat payments with the catalogue codes', async () => {
    const g = await servicesGym();
    const covered = await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    await g.owner.client.rpc('sell_service_pack', { p_pack_id: randomUUID(), p_patient_id: g.patients[0], p_service_id: null, p_sessions_total: 3, p_price: 10, p_expires_on: null });
    await g.owner.client.rpc('mark_service_attendance', { p_attendee_id: covered.attendeeId, p_status: 'attended' });
    const plain = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(11), patient: g.patients[1] });
    const pay = (user: typeof g.owner, seat: string | null, change: Record<string, unknown> = {}) => user.client.rpc('register_service_payment', {
      p_idempotency_key: randomUUID(), p_attendee_id: seat, p_pack_id: null, p_amount: 50, p_category_id: null, p_paid_on: today(), ...change,
    });
    refusedWith((await pay(g.owner, covered.attendeeId)).error, 'COVERED_BY_PACK');
    refusedWith((await pay(g.owner, randomUUID())).error, 'ATTENDEE_NOT_FOUND');
    refusedWith((await pay(g.practitioner, plain.attendeeId)).error, 'NOT_ALLOWED');  // the gym does not let practitioners collect
    refusedWith((await pay(g.owner, null, { p_pack_id: randomUUID() })).error, 'PACK_NOT_FOUND');
    expect((await pay(g.owner, plain.attendeeId, { p_pack_id: randomUUID() })).error).not.toBeNull();  // two targets
    expect(await financeRows(g)).toEqual([]);

    await g.owner.client.from('finance_categories').delete().eq('gym_id', g.gymId).eq('name', 'services');
    refusedWith((await pay(g.owner, plain.attendeeId)).error, 'SERVICES_CATEGORY_MISSING');
  });

  it('lets a practitioner collect their own sessions at the price, dated within the last 7 days', async () => {
    const g = await servicesGym({ collect: true });
    const own = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    await g.owner.client.from('gym_service_practitioners').insert({ id: randomUUID(), gym_id: g.gymId, service_id: g.individual, practitioner_id: g.owner.id });
    await g.owner.client.from('gym_practitioner_availability').insert({ id: randomUUID(), gym_id: g.gymId, practitioner_id: g.owner.id, weekday: new Date(upcomingAt(9)).getUTCDay(), start_time: '00:00', end_time: '24:00' });
    const ownersSession = await book(g.owner, { service: g.individual, practitioner: g.owner.id, startsAt: upcomingAt(9), patient: g.patients[1] });
    expect(ownersSession.error).toBeNull();
    const pay = (change: Record<string, unknown>) => g.practitioner.client.rpc('register_service_payment', {
      p_idempotency_key: randomUUID(), p_attendee_id: own.attendeeId, p_pack_id: null, p_amount: 50, p_category_id: null, p_paid_on: today(), ...change,
    });
    refusedWith((await pay({ p_amount: 40 })).error, 'NOT_ALLOWED');
    refusedWith((await pay({ p_paid_on: daysAgo(8) })).error, 'NOT_ALLOWED');
    refusedWith((await pay({ p_paid_on: daysAgo(-1) })).error, 'NOT_ALLOWED');
    refusedWith((await pay({ p_attendee_id: ownersSession.attendeeId })).error, 'NOT_ALLOWED');
    expect((await pay({ p_paid_on: daysAgo(7) })).error).toBeNull();
    const rows = await financeRows(g);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ amount: 50, recorded_by: g.practitioner.id, category_id: await servicesCategory(g) });
  });

  it('records a pack payment once, refusing a second one', async () => {
    const g = await servicesGym();
    const pack = randomUUID();
    await g.owner.client.rpc('sell_service_pack', { p_pack_id: pack, p_patient_id: g.patients[0], p_service_id: null, p_sessions_total: 4, p_price: 120, p_expires_on: null });
    const pay = (user = g.owner, key = randomUUID()) => user.client.rpc('register_service_payment', { p_idempotency_key: key, p_attendee_id: null, p_pack_id: pack, p_amount: 120, p_category_id: null, p_paid_on: today() });
    refusedWith((await pay(g.practitioner)).error, 'NOT_ALLOWED');
    expect((await pay()).error).toBeNull();
    refusedWith((await pay()).error, 'ALREADY_PAID');
    const rows = await financeRows(g);
    expect(rows).toHaveLength(1);
    const { data } = await g.owner.client.from('gym_service_packs').select('finance_id').eq('id', pack).single();
    expect(data!.finance_id).toBe(rows[0].id);
  });
});

describe('discarding a patient left by a refused booking', () => {
  const patientExists = (id: string) => sql(`select count(*) from gym_service_patients where id = '${id}'`) === '1';

  async function register(user: TestUser, gymId: string, name = 'Walk In') {
    const id = randomUUID();
    const { error } = await user.client.from('gym_service_patients').insert({ id, gym_id: gymId, full_name: name, phone: '555-0142' });
    if (error) throw new Error(`patient: ${JSON.stringify(error)}`);
    return id;
  }
  const discard = (user: TestUser, patientId: string) => user.client.rpc('discard_unused_patient', { p_patient_id: patientId });

  it('removes the registrar\'s unused patient once, and a replay answers without removing anything', async () => {
    const g = await servicesGym();
    const patient = await register(g.practitioner, g.gymId);
    const refused = await book(g.practitioner, { service: g.individual, practitioner: g.practitioner.id, startsAt: hoursAgo(2), patient });
    refusedWith(refused.error, 'SLOT_IN_PAST');

    expect(await discard(g.practitioner, patient)).toMatchObject({ data: true, error: null });
    expect(patientExists(patient)).toBe(false);
    expect(await discard(g.practitioner, patient)).toMatchObject({ data: false, error: null });
  });

  it('keeps a patient that someone else registered or that anything in the gym uses', async () => {
    const g = await servicesGym();
    const colleague = await signUp('colleague');
    await addMember(g.owner, g.gymId, colleague, 'practitioner');
    const at = (hour: number) => ({ service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(hour) });
    const cases: Array<[string, TestUser, (patient: string) => Promise<unknown>]> = [
      ['registered by the practitioner, discarded by the owner', g.owner, async () => {}],
      ['booked by the owner in a session', g.practitioner, (patient) => book(g.owner, { ...at(9), patient })],
      ['holding a cancelled seat', g.practitioner, async (patient) => {
        const { attendeeId } = await book(g.owner, { ...at(11), patient });
        await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: attendeeId });
      }],
      ['holding a pack', g.practitioner, (patient) => g.owner.client.rpc('sell_service_pack', {
        p_pack_id: randomUUID(), p_patient_id: patient, p_service_id: null, p_sessions_total: 3, p_price: 30, p_expires_on: null,
      })],
      ['with a private note', g.practitioner, (patient) => g.practitioner.client.from('gym_service_patient_notes')
        .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: patient, author_id: g.practitioner.id, body: 'Knee' })],
      ['with a consent', g.practitioner, (patient) => g.owner.client.from('gym_service_patient_consents')
        .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: patient })],
    ];
    for (const [label, discarder, use] of cases) {
      const patient = await register(g.practitioner, g.gymId, label.slice(0, 40));
      await use(patient);
      const answer = await discard(discarder, patient);
      expect(answer, label).toMatchObject({ data: false, error: null });
      expect(patientExists(patient), label).toBe(true);
    }
    const stranger = await register(g.practitioner, g.gymId);
    expect((await discard(colleague, stranger)).data).toBe(false);
    expect((await newClient().rpc('discard_unused_patient', { p_patient_id: stranger })).error).not.toBeNull();
    // A plain delete stays refused, even for the registrar.
    expect((await g.practitioner.client.from('gym_service_patients').delete().eq('id', stranger)).error?.code).toBe('42501');
    expect(patientExists(stranger)).toBe(true);
  });

  it('never leaves a seat without its patient when a booking meets a discard', async () => {
    const g = await servicesGym();
    for (let round = 0; round < 6; round++) {
      const patient = await register(g.practitioner, g.gymId);
      const [booking, discarded] = await Promise.all([
        book(g.practitioner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(8 + round), patient }),
        discard(g.practitioner, patient),
      ]);
      const seats = Number(sql(`select count(*) from gym_service_attendees where patient_id = '${patient}'`));
      if (discarded.data) {
        refusedWith(booking.error, 'PATIENT_NOT_FOUND');
        expect({ seats, patient: patientExists(patient) }).toEqual({ seats: 0, patient: false });
      } else {
        expect(booking.error).toBeNull();
        expect({ seats, patient: patientExists(patient) }).toEqual({ seats: 1, patient: true });
      }
    }
  });

  it('refuses a change of a patient\'s id, so a patient in use is never re-keyed and discarded', async () => {
    const g = await servicesGym();
    const patient = await register(g.practitioner, g.gymId);
    expect((await book(g.owner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(10), patient })).error).toBeNull();
    const note = await g.practitioner.client.from('gym_service_patient_notes')
      .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: patient, author_id: g.practitioner.id, body: 'Knee' });
    expect(note.error).toBeNull();
    expect((await discard(g.practitioner, patient)).data).toBe(false);

    const fresh = randomUUID();
    const rekey = await g.practitioner.client.from('gym_service_patients').update({ id: fresh }).eq('id', patient);
    expect(rekey.error).toMatchObject({ code: '42501' });
    expect(rekey.status).toBe(403);
    expect((await discard(g.practitioner, fresh)).data).toBe(false);
    expect(patientExists(patient)).toBe(true);
  });

  it('never leaves a note naming no patient when it is moved onto a patient being discarded', async () => {
    const g = await servicesGym();
    const kept = await register(g.practitioner, g.gymId);
    const noteId = randomUUID();
    await g.practitioner.client.from('gym_service_patient_notes')
      .insert({ id: noteId, gym_id: g.gymId, patient_id: kept, author_id: g.practitioner.id, body: 'Shoulder' });
    const doomed = await register(g.practitioner, g.gymId);
    // The discard's removal holds the patient, uncommitted, while the note is moved onto it.
    const instance = testInstance();
    const held = execFile('/usr/lib/postgresql/15/bin/psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1',
      '-h', path.join(instance.dir, 'run'), '-p', String(instance.pgPort), '-U', 'postgres', '-d', 'korvane',
      '-c', `begin; delete from gym_service_patients where id = '${doomed}'; select pg_sleep(1.5) /* held-discard */; commit;`]);
    const finished = new Promise((resolve) => held.once('exit', resolve));
    await eventually(() => sql(`select count(*) from pg_stat_activity where query like '%held-discard%' and pid <> pg_backend_pid()`) === '1',
      'the removal to hold the patient');
    const moved = await g.practitioner.client.from('gym_service_patient_notes').update({ patient_id: doomed }).eq('id', noteId);
    await finished;
    expect(moved.error?.message).toBe('PATIENT_NOT_FOUND');
    expect(sql(`select patient_id from gym_service_patient_notes where id = '${noteId}'`)).toBe(kept);
  });
});
