// What each role of a gym receives of patients, their packs, seats, agenda and notes, before, during and after
// a patient's note-sharing consent.
import { randomUUID } from 'node:crypto';
import { addMember, ownerWithGym, signUp, type TestUser } from './helpers';
import { book, servicesGym, upcomingAt } from './services-fixture';

const TABLES = [
  'gym_service_patients',
  'gym_service_packs',
  'gym_service_appointments',
  'gym_service_attendees',
  'gym_service_patient_notes',
  'gym_service_patient_consents',
  'gym_practitioner_availability',
] as const;
type Table = (typeof TABLES)[number];

async function received(user: TestUser, gymId: string): Promise<Record<Table, string[]>> {
  const out = {} as Record<Table, string[]>;
  for (const table of TABLES) {
    const { data, error } = await user.client.from(table).select('id').eq('gym_id', gymId);
    if (error) throw new Error(`${table}: ${JSON.stringify(error)}`);
    out[table] = (data ?? []).map((r) => r.id as string).sort();
  }
  return out;
}

const sorted = (...ids: string[]) => [...ids].sort();

describe('what reaches each device of a gym', () => {
  it('gives practitioners only their own agenda and related patients, and shares notes only under consent', async () => {
    const g = await servicesGym();
    const ok = (what: string, r: { error: unknown }) => expect(r.error, what).toBeNull();
    const admin = await signUp('admin');
    const colleague = await signUp('colleague');
    const bystander = await signUp('bystander');
    await addMember(g.owner, g.gymId, admin, 'admin');
    await addMember(g.owner, g.gymId, colleague, 'practitioner');
    await addMember(g.owner, g.gymId, bystander, 'practitioner');
    const away = await ownerWithGym('Away');
    const awayPractitioner = await signUp('away');
    await addMember(away.owner, away.gymId, awayPractitioner, 'practitioner');

    const [shared, otherPatient, untouched] = g.patients;
    const colleagueWindows = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({
      id: randomUUID(), gym_id: g.gymId, practitioner_id: colleague.id, weekday, start_time: '00:00', end_time: '24:00',
    }));
    ok('assign', await g.owner.client.from('gym_service_practitioners')
      .insert({ id: randomUUID(), gym_id: g.gymId, service_id: g.individual, practitioner_id: colleague.id }));
    ok('windows', await g.owner.client.from('gym_practitioner_availability').insert(colleagueWindows));
    const { data: praWindows } = await g.owner.client.from('gym_practitioner_availability').select('id')
      .eq('practitioner_id', g.practitioner.id);
    const mine = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: shared });
    const theirs = await book(g.owner, { service: g.individual, practitioner: colleague.id, startsAt: upcomingAt(13), patient: shared });
    const other = await book(g.owner, { service: g.individual, practitioner: colleague.id, startsAt: upcomingAt(17), patient: otherPatient });
    for (const b of [mine, theirs, other]) ok('book', b);
    const packs = [randomUUID(), randomUUID()];
    for (const [id, patientId] of [[packs[0], shared], [packs[1], otherPatient]]) {
      ok('pack', await g.owner.client.rpc('sell_service_pack', {
        p_pack_id: id, p_patient_id: patientId, p_service_id: null, p_sessions_total: 5, p_price: 80, p_expires_on: null,
      }));
    }
    const registered = randomUUID();
    ok('register', await g.practitioner.client.from('gym_service_patients')
      .insert({ id: registered, gym_id: g.gymId, full_name: 'Walk In', phone: '555-1234', email: 'walk@in.test' }));
    const note = randomUUID();
    ok('note', await g.practitioner.client.from('gym_service_patient_notes')
      .insert({ id: note, gym_id: g.gymId, patient_id: shared, author_id: g.practitioner.id, body: 'private' }));

    const notesOf = async () => Object.fromEntries(await Promise.all(
      ([['owner', g.owner], ['admin', admin], ['author', g.practitioner], ['colleague', colleague], ['bystander', bystander]] as const)
        .map(async ([name, user]) => [name, (await received(user, g.gymId)).gym_service_patient_notes]),
    ));
    const noNotesButTheAuthor = { owner: [], admin: [], author: [note], colleague: [], bystander: [] };

    const everything = await received(admin, g.gymId);
    expect(everything.gym_service_patients).toEqual(sorted(shared, otherPatient, untouched, registered));
    expect(everything.gym_service_attendees).toHaveLength(3);
    expect(await received(g.owner, g.gymId)).toEqual(everything);

    const author = await received(g.practitioner, g.gymId);
    expect(author).toMatchObject({
      gym_service_patients: sorted(shared, registered),
      gym_service_packs: [packs[0]],
      gym_service_appointments: [mine.appointmentId],
      gym_service_attendees: [mine.attendeeId],
      gym_practitioner_availability: sorted(...praWindows!.map((w) => w.id as string)),
    });
    const seenByColleague = await received(colleague, g.gymId);
    expect(seenByColleague).toMatchObject({
      gym_service_patients: sorted(shared, otherPatient),
      gym_service_packs: sorted(...packs),
      gym_service_appointments: sorted(theirs.appointmentId, other.appointmentId),
      gym_practitioner_availability: sorted(...colleagueWindows.map((w) => w.id)),
    });
    const empty = Object.fromEntries(TABLES.map((t) => [t, []]));
    expect(await received(bystander, g.gymId)).toEqual(empty);
    expect(await received(awayPractitioner, g.gymId)).toEqual(empty);
    expect(await notesOf()).toEqual(noNotesButTheAuthor);

    const consent = randomUUID();
    ok('consent', await g.owner.client.from('gym_service_patient_consents')
      .insert({ id: consent, gym_id: g.gymId, patient_id: shared }));
    expect(await notesOf()).toEqual({ owner: [note], admin: [note], author: [note], colleague: [note], bystander: [] });
    expect((await received(awayPractitioner, g.gymId)).gym_service_patient_notes).toEqual([]);
    expect((await received(bystander, g.gymId)).gym_service_patient_consents).toEqual([]);

    const second = await colleague.client.from('gym_service_patient_consents')
      .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: shared });
    expect(second.error).toMatchObject({ code: '22023', message: 'CONSENT_ALREADY_ACTIVE' });

    ok('revoke', await colleague.client.from('gym_service_patient_consents')
      .update({ revoked_at: new Date().toISOString() }).eq('id', consent));
    expect(await notesOf()).toEqual(noNotesButTheAuthor);
    ok('new consent after revocation', await colleague.client.from('gym_service_patient_consents')
      .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: shared }));
    expect((await notesOf()).colleague).toEqual([note]);
  });
});
