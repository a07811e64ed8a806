import { randomUUID } from 'node:crypto';
import { addMember, ownerWithGym, signUp, type TestUser } from './helpers';

export interface Window {
  weekday: number;
  start: string;
  end: string;
}

const allWeek: Window[] = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, start: '00:00', end: '24:00' }));

/** A gym with a practitioner who delivers an individual and a group service, and one external patient. */
export async function servicesGym(options: { zone?: string; windows?: Window[]; collect?: boolean } = {}) {
  const { owner, gymId } = await ownerWithGym('Svc');
  const practitioner = await signUp('prac', 'Pia Practitioner');
  await addMember(owner, gymId, practitioner, 'practitioner');
  const check = (what: string, r: { error: unknown }) => {
    if (r.error) throw new Error(`${what}: ${JSON.stringify(r.error)}`);
  };
  check('gym', await owner.client.from('gyms')
    .update({ timezone: options.zone ?? 'UTC', practitioners_can_collect_payments: options.collect ?? false })
    .eq('id', gymId));
  const individual = randomUUID();
  const group = randomUUID();
  check('services', await owner.client.from('gym_services').insert([
    { id: individual, gym_id: gymId, name: 'Massage', kind: 'individual', duration_min: 60, price: 50, currency: 'EUR', capacity: 1 },
    { id: group, gym_id: gymId, name: 'Pilates', kind: 'group', duration_min: 60, price: 20, currency: 'EUR', capacity: 2 },
  ]));
  check('assignments', await owner.client.from('gym_service_practitioners').insert([
    { id: randomUUID(), gym_id: gymId, service_id: individual, practitioner_id: practitioner.id },
    { id: randomUUID(), gym_id: gymId, service_id: group, practitioner_id: practitioner.id },
  ]));
  check('windows', await owner.client.from('gym_practitioner_availability').insert(
    (options.windows ?? allWeek).map((w) => ({
      id: randomUUID(), gym_id: gymId, practitioner_id: practitioner.id, weekday: w.weekday, start_time: w.start, end_time: w.end,
    })),
  ));
  const patients = [randomUUID(), randomUUID(), randomUUID()];
  check('patients', await owner.client.from('gym_service_patients').insert(
    patients.map((id, i) => ({ id, gym_id: gymId, full_name: `Patient ${i}`, phone: `555-000${i}`, created_by: owner.id })),
  ));
  return { owner, practitioner, gymId, individual, group, patients };
}

/**
 * A time of day on the day after tomorrow (UTC), as the ISO text the app sends. Always in the future,
 * and a session of a few hours from it stays inside that day whatever the hour the suite runs.
 */
export function upcomingAt(hour: number, minute = 0): string {
  const t = new Date();
  t.setUTCDate(t.getUTCDate() + 2);
  t.setUTCHours(hour, minute, 0, 0);
  return t.toISOString();
}

/** Whole hours before now: only for starts that must be in the past. */
export function hoursAgo(hours: number): string {
  const t = new Date(Date.now() - hours * 3600_000);
  t.setUTCMinutes(0, 0, 0);
  return t.toISOString();
}

export async function book(
  user: TestUser,
  args: { service: string; practitioner: string; startsAt: string; patient?: string | null; location?: string | null },
  ids: { appointment?: string; attendee?: string } = {},
) {
  const appointmentId = ids.appointment ?? randomUUID();
  const attendeeId = args.patient ? ids.attendee ?? randomUUID() : null;
  const { error } = await user.client.rpc('create_service_appointment', {
    p_appointment_id: appointmentId,
    p_service_id: args.service,
    p_practitioner_id: args.practitioner,
    p_starts_at: args.startsAt,
    p_patient_id: args.patient ?? null,
    p_attendee_id: attendeeId,
    p_location: args.location ?? null,
  });
  return { error, appointmentId, attendeeId };
}
