// The row rules hold what the app promises, whatever a caller sends past the app: whose profiles and member data
// reach whom, which patients a practitioner may book or write about, and the writes the app never makes.
import { randomUUID } from 'node:crypto';
import { addMember, signUp, type TestUser } from './helpers';
import { sql } from './database';
import { book, servicesGym, upcomingAt } from './services-fixture';

const ids = (rows: Array<{ id: string }> | null) => (rows ?? []).map((r) => r.id).sort();
const sorted = (...list: string[]) => [...list].sort();

async function profilesSeen(user: TestUser, wanted: string[]) {
  const { data, error } = await user.client.from('profiles').select('id').in('id', wanted);
  if (error) throw new Error(JSON.stringify(error));
  return ids(data);
}

/** Memberships the server writes (accepted invitations, join requests and their answers), in one statement. */
function serverMemberships(gymId: string, rows: Array<[TestUser, string, string]>): string[] {
  const made = rows.map(() => randomUUID());
  const values = rows.map(([user, role, status], i) => `('${made[i]}', '${gymId}', '${user.id}', '${role}', '${status}')`);
  sql(`insert into gym_memberships (id, gym_id, profile_id, role, status) values ${values.join(', ')}`);
  return made;
}

/** A services gym with an admin, a second practitioner, an active member, a join request and a pending invitee. */
async function peopleGym() {
  const g = await servicesGym();
  const [admin, colleague, member, applicant, invitee] = await Promise.all(
    ['Admin', 'Colleague', 'Member', 'Applicant', 'Invitee'].map((label) => signUp(label)));
  const [, , memberRow, requestRow] = serverMemberships(g.gymId, [
    [admin, 'admin', 'active'], [colleague, 'practitioner', 'active'], [member, 'client', 'active'], [applicant, 'client', 'pending'],
  ]);
  const inviteRow = await addMember(g.owner, g.gymId, invitee, 'practitioner', 'pending');
  for (const person of [member, applicant, invitee]) {
    expect((await person.client.from('profiles').update({ phone: '555-0100' }).eq('id', person.id)).error).toBeNull();
  }
  return { ...g, admin, colleague, member, applicant, invitee, memberRow, requestRow, inviteRow };
}

describe('profiles open only through memberships their person holds or asked for', () => {
  it('keeps a pending invitee\'s profile closed, and opens a join request to the admins who answer it', async () => {
    const g = await peopleGym();
    const everyone = [g.owner, g.admin, g.practitioner, g.colleague, g.member, g.applicant, g.invitee].map((u) => u.id);
    const staff = sorted(g.owner.id, g.admin.id, g.practitioner.id, g.colleague.id);
    expect(await profilesSeen(g.owner, everyone)).toEqual(sorted(...staff, g.member.id, g.applicant.id));
    expect(await profilesSeen(g.admin, everyone)).toEqual(sorted(...staff, g.member.id, g.applicant.id));
    expect(await profilesSeen(g.practitioner, everyone)).toEqual(staff);

    const link = (profileId: string) => g.practitioner.client.from('gym_service_patients')
      .insert({ id: randomUUID(), gym_id: g.gymId, profile_id: profileId });
    expect((await link(g.invitee.id)).error?.code).toBe('42501');
    expect((await link(g.applicant.id)).error?.code).toBe('42501');
  });

  it('names a pending invitee by the address the gym typed, never by their profile, until the invitation ends', async () => {
    const g = await servicesGym();
    const [invitee, stranger] = await Promise.all([signUp('Named'), signUp('Stranger')]);
    const invite = () => g.owner.client.rpc('create_gym_invite', { p_gym_id: g.gymId, p_email: ` ${invitee.email.toUpperCase()} `, p_role: 'practitioner' });
    const roster = async (reader: TestUser) => {
      const { data, error } = await reader.client.from('gym_memberships').select('profile_id, role, status, invited_email')
        .eq('gym_id', g.gymId).in('profile_id', [invitee.id, stranger.id]);
      if (error) throw new Error(JSON.stringify(error));
      return data;
    };
    const pendingInvitee = [{ profile_id: invitee.id, role: 'practitioner', status: 'pending', invited_email: invitee.email.toLowerCase() }];

    expect((await invite()).error).toBeNull();
    for (const reader of [g.owner, g.practitioner]) {
      expect(await roster(reader)).toEqual(pendingInvitee);
      expect(await profilesSeen(reader, [invitee.id])).toEqual([]);
    }
    expect((await invite()).error?.message).toBe('PENDING_STAFF_INVITE');

    // A membership written for any profile id carries no address, whatever the writer sends.
    const forged = randomUUID();
    expect((await g.owner.client.from('gym_memberships').insert({
      id: forged, gym_id: g.gymId, profile_id: stranger.id, role: 'practitioner', status: 'pending', invited_email: 'guess@example.test',
    })).error).toBeNull();
    expect((await g.owner.client.from('gym_memberships').update({ invited_email: 'other@example.test' })
      .eq('profile_id', invitee.id).eq('gym_id', g.gymId)).error).toBeNull();
    expect(await roster(g.owner)).toEqual(expect.arrayContaining([
      ...pendingInvitee, { profile_id: stranger.id, role: 'practitioner', status: 'pending', invited_email: null },
    ]));
    expect(await profilesSeen(g.owner, [stranger.id])).toEqual([]);

    // Ended from the roster or from the e-mailed invitation, the address may be invited again.
    const listed = async () => (await g.owner.client.from('gym_invites').select('id').eq('gym_id', g.gymId)).data ?? [];
    expect((await g.owner.client.rpc('cancel_staff_invite', { p_gym_id: g.gymId, p_profile_id: invitee.id, p_role: 'practitioner' })).error).toBeNull();
    expect(await listed()).toEqual([]);
    const again = await invite();
    expect(again.error).toBeNull();
    expect(await roster(g.practitioner)).toEqual(expect.arrayContaining(pendingInvitee));
    expect((await g.owner.client.rpc('cancel_gym_invite', { p_id: again.data.id })).error).toBeNull();
    expect((await roster(g.owner)).map((row) => row.profile_id)).toEqual([stranger.id]);
    expect((await invite()).error).toBeNull();

    // Accepted on sign-in, the e-mailed invitation is answered too and leaves the gym's pending list.
    const pendingInvites = async () => (await g.owner.client.from('gym_invites').select('id').eq('gym_id', g.gymId).is('accepted_at', null)).data ?? [];
    expect(await pendingInvites()).toHaveLength(1);
    expect((await invitee.client.rpc('accept_staff_invite', { p_gym_id: g.gymId, p_role: 'practitioner' })).error).toBeNull();
    expect(await pendingInvites()).toEqual([]);
  });

  it('makes nobody a member by rewriting their invitation or join request', async () => {
    const g = await peopleGym();
    const membership = () => g.owner.client.from('gym_memberships');
    const cases: Array<[string, string, Record<string, string>]> = [
      ['an invitation set inactive', g.inviteRow, { status: 'inactive' }],
      ['an invitation set active', g.inviteRow, { status: 'active' }],
      ['an invitation turned into a join request', g.inviteRow, { role: 'client' }],
      ['a join request set inactive', g.requestRow, { status: 'inactive' }],
      ['a join request turned into an invitation', g.requestRow, { role: 'admin' }],
      ['a member made an admin', g.memberRow, { role: 'admin' }],
    ];
    for (const [label, id, change] of cases) {
      expect((await membership().update(change).eq('id', id)).error?.code, label).toBe('42501');
    }
    expect((await membership().update({ status: 'active' }).eq('id', g.inviteRow)).error?.code).toBe('42501');
    expect(sql(`select string_agg(role || ':' || status, ',' order by role) from gym_memberships
                where id in ('${g.inviteRow}', '${g.requestRow}', '${g.memberRow}')`))
      .toBe('client:active,client:pending,practitioner:pending');
    expect((await g.owner.client.rpc('approve_gym_member', { p_membership_id: g.inviteRow })).error).not.toBeNull();

    // What the members screen does stays: a member is deactivated and comes back, and stays visible meanwhile.
    expect((await membership().update({ status: 'inactive' }).eq('id', g.memberRow)).error).toBeNull();
    expect(await profilesSeen(g.owner, [g.member.id])).toEqual([g.member.id]);
    expect((await membership().update({ status: 'active' }).eq('id', g.memberRow)).error).toBeNull();
    expect((await g.invitee.client.rpc('accept_staff_invite', { p_gym_id: g.gymId, p_role: 'practitioner' })).error).toBeNull();
    expect(await profilesSeen(g.practitioner, [g.invitee.id])).toEqual([g.invitee.id]);
  });
});

describe('practitioners read no more member data than their screens show', () => {
  it('gives a practitioner the staff, their own patients\' profiles and no members, bookings, routines or join codes', async () => {
    const g = await peopleGym();
    const ok = (what: string, r: { error: unknown }) => expect(r.error, what).toBeNull();
    const second = await signUp('SecondMember');
    serverMemberships(g.gymId, [[second, 'client', 'active']]);
    const seenPatient = randomUUID();
    const unseenPatient = randomUUID();
    ok('unseen patient', await g.owner.client.from('gym_service_patients').insert({ id: unseenPatient, gym_id: g.gymId, profile_id: second.id }));
    ok('seen patient', await g.owner.client.from('gym_service_patients').insert({ id: seenPatient, gym_id: g.gymId, profile_id: g.member.id }));
    ok('seat', await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: seenPatient }));

    const instance = randomUUID();
    ok('class', await g.owner.client.from('gym_class_instances').insert({
      id: instance, gym_id: g.gymId, name: 'Spin', date: '2030-05-06', start_time: '18:30', duration_min: 45, status: 'scheduled',
    }));
    ok('routine', await g.owner.client.from('routines')
      .insert({ id: randomUUID(), gym_id: g.gymId, trainer_id: g.owner.id, client_id: g.member.id, name: 'Legs' }));
    ok('join code', await g.owner.client.from('gym_invite_codes')
      .insert({ id: randomUUID(), gym_id: g.gymId, code: 'JOIN-1', created_by: g.owner.id, expires_at: '2030-01-01T00:00:00Z' }));
    sql(`insert into gym_class_bookings (instance_id, profile_id, status) values ('${instance}', '${g.member.id}', 'booked');
         insert into professional_clients (professional_id, client_id, gym_id) values ('${g.owner.id}', '${g.member.id}', '${g.gymId}')`);

    const seen = await profilesSeen(g.practitioner, [g.member.id, second.id, g.applicant.id]);
    expect(seen).toEqual([g.member.id]);
    const { data: memberships } = await g.practitioner.client.from('gym_memberships').select('role').eq('gym_id', g.gymId);
    expect(new Set(memberships!.map((m) => m.role))).toEqual(new Set(['owner', 'admin', 'practitioner']));
    for (const table of ['gym_class_bookings', 'routines', 'gym_invite_codes', 'professional_clients']) {
      const query = g.practitioner.client.from(table).select('*');
      const { data, error } = table === 'gym_class_bookings' ? await query.eq('instance_id', instance) : await query.eq('gym_id', g.gymId);
      expect(error, table).toBeNull();
      expect(data, table).toEqual([]);
      const asOwner = g.owner.client.from(table).select('*');
      const owned = table === 'gym_class_bookings' ? await asOwner.eq('instance_id', instance) : await asOwner.eq('gym_id', g.gymId);
      expect(owned.data, table).toHaveLength(1);
    }
    // The practitioner's own agenda still carries what the agenda screen needs.
    const { data: seats } = await g.practitioner.client.from('gym_service_attendees').select('patient_id').eq('gym_id', g.gymId);
    expect(seats).toEqual([{ patient_id: seenPatient }]);
  });
});

describe('practitioners book and write notes only for patients they already see', () => {
  it('refuses booking, seating and notes for a patient the practitioner does not see', async () => {
    const g = await servicesGym();
    const colleague = await signUp('Colleague');
    await addMember(g.owner, g.gymId, colleague, 'practitioner');
    const unrelated = g.patients[0];
    const own = randomUUID();
    expect((await g.practitioner.client.from('gym_service_patients')
      .insert({ id: own, gym_id: g.gymId, full_name: 'Walk In', phone: '555-1234' })).error).toBeNull();

    const booked = await book(g.practitioner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: unrelated });
    expect(booked.error?.message).toBe('PATIENT_NOT_FOUND');
    const group = await book(g.practitioner, { service: g.group, practitioner: g.practitioner.id, startsAt: upcomingAt(11), patient: own });
    expect(group.error).toBeNull();
    const seat = await g.practitioner.client.rpc('add_service_attendee',
      { p_attendee_id: randomUUID(), p_appointment_id: group.appointmentId, p_patient_id: unrelated });
    expect(seat.error?.message).toBe('PATIENT_NOT_FOUND');
    expect(sql(`select count(*) from gym_service_attendees where patient_id = '${unrelated}'`)).toBe('0');

    const note = (author: TestUser, patientId: string) => author.client.from('gym_service_patient_notes')
      .insert({ id: randomUUID(), gym_id: g.gymId, patient_id: patientId, author_id: author.id, body: 'seen today' });
    expect((await note(colleague, own)).error?.code).toBe('42501');
    expect((await note(g.practitioner, unrelated)).error?.code).toBe('42501');
    expect((await note(g.practitioner, own)).error).toBeNull();
    // The gym's owners and admins book any of its patients.
    expect((await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(13), patient: unrelated })).error).toBeNull();
  });
});

describe('class bookings are only marked as attendance', () => {
  it('refuses marks before the class\'s day, a cancelled booking brought back, and any status the app never sets', async () => {
    const g = await servicesGym();
    // The class's day is the device's: the easternmost device (UTC+14) marks today's class, whatever the gym's zone.
    const easternDay = (days: number) => new Date(Date.now() + 14 * 3_600_000 + days * 86_400_000).toISOString().slice(0, 10);
    const today = easternDay(0);
    const tomorrow = easternDay(1);
    const instance = async (date: string) => {
      const id = randomUUID();
      const { error } = await g.owner.client.from('gym_class_instances').insert({
        id, gym_id: g.gymId, name: 'Spin', date, start_time: '00:00', duration_min: 45, status: 'scheduled',
      });
      expect(error).toBeNull();
      return id;
    };
    const booking = (instanceId: string, status: string) => sql(
      `insert into gym_class_bookings (instance_id, profile_id, status, cancelled_at)
       values ('${instanceId}', '${randomUUID()}', '${status}', ${status === 'cancelled' ? 'now()' : 'null'}) returning id`);
    const mark = (id: string, change: Record<string, unknown>) =>
      g.owner.client.from('gym_class_bookings').update(change).eq('id', id).select('id');
    const now = await instance(today);
    const later = await instance(tomorrow);
    const cancelled = booking(now, 'cancelled');
    const cases: Array<[string, string, Record<string, unknown>]> = [
      ['attended before the class\'s day', booking(later, 'booked'), { status: 'attended' }],
      ['a cancelled booking marked attended', cancelled, { status: 'attended' }],
      ['a cancelled booking booked again', cancelled, { status: 'booked', cancelled_at: null }],
      ['a booking cancelled by staff', booking(now, 'booked'), { status: 'cancelled' }],
    ];
    for (const [label, id, change] of cases) {
      expect((await mark(id, change)).error?.code, label).toBe('42501');
    }
    expect(sql(`select status || ' ' || (cancelled_at is not null) from gym_class_bookings where id = '${cancelled}'`)).toBe('cancelled true');

    const seated = booking(now, 'booked');
    const marked = await mark(seated, { status: 'attended', cancelled_at: new Date().toISOString() });
    expect(marked.error).toBeNull();
    expect(marked.data).toEqual([{ id: seated }]);
    expect((await mark(seated, { status: 'no_show' })).error).toBeNull();
    expect(sql(`select status || ' ' || (cancelled_at is null) from gym_class_bookings where id = '${seated}'`)).toBe('no_show true');
  });
});

describe('writes the app never makes are refused', () => {
  it('keeps services, sets only known time zones and leaves a member\'s patient row to their profile', async () => {
    const g = await servicesGym();
    const removed = await g.owner.client.from('gym_services').delete().eq('id', g.individual);
    expect(removed.error?.code).toBe('42501');
    expect(sql(`select count(*) from gym_services where id = '${g.individual}'`)).toBe('1');
    expect((await g.owner.client.from('gym_services').update({ active: false }).eq('id', g.individual)).error).toBeNull();

    const zone = (timezone: string) => g.owner.client.from('gyms').update({ timezone }).eq('id', g.gymId);
    expect((await zone('Mars/Olympus_Mons')).error?.code).toBe('22023');
    expect((await zone('Asia/Tokyo')).error).toBeNull();
    expect(sql(`select timezone from gyms where id = '${g.gymId}'`)).toBe('Asia/Tokyo');

    const member = await signUp('Member');
    await addMember(g.owner, g.gymId, member, 'client');
    const memberPatient = randomUUID();
    expect((await g.owner.client.from('gym_service_patients')
      .insert({ id: memberPatient, gym_id: g.gymId, profile_id: member.id })).error).toBeNull();
    const patient = (id: string, change: Record<string, unknown>) =>
      g.owner.client.from('gym_service_patients').update(change).eq('id', id);
    const external = g.patients[0];
    const cases: Array<[string, string, Record<string, unknown>, string]> = [
      ['a member patient renamed', memberPatient, { full_name: 'Someone else' }, '42501'],
      ['a member patient given a phone', memberPatient, { phone: '555-7777' }, '42501'],
      ['a name over 120 characters', external, { full_name: 'N'.repeat(121) }, '22023'],
      ['a blank name', external, { full_name: '   ' }, '22023'],
      ['a phone over 40 characters', external, { phone: '5'.repeat(41) }, '22023'],
      ['a phone under 3 characters', external, { phone: '55' }, '22023'],
    ];
    for (const [label, id, change, code] of cases) {
      expect((await patient(id, change)).error?.code, label).toBe(code);
    }
    expect((await patient(external, { full_name: 'N'.repeat(120), phone: '5'.repeat(40) })).error).toBeNull();
    const tooLong = await g.practitioner.client.from('gym_service_patients')
      .insert({ id: randomUUID(), gym_id: g.gymId, full_name: 'N'.repeat(121), phone: '555-1234' });
    expect(tooLong.error?.code).toBe('22023');
  });

  it('answers another gym\'s ids like any refused write, in pushed rows and as a payment key', async () => {
    const a = await servicesGym();
    const b = await servicesGym();
    const member = await signUp('Member');
    await addMember(a.owner, a.gymId, member, 'client');
    await addMember(b.owner, b.gymId, member, 'client');
    const category = (gymId: string) => sql(`select id from finance_categories where gym_id = '${gymId}' and name = 'services'`);
    const rows: Record<string, (gymId: string, ownerId: string) => Record<string, unknown>> = {
      gym_finances: (gymId) => ({ gym_id: gymId, category_id: category(gymId), amount: 10, transaction_date: '2026-12-01' }),
      gym_service_patients: (gymId) => ({ gym_id: gymId, full_name: 'Reused', phone: '555-1234' }),
      routines: (gymId, ownerId) => ({ gym_id: gymId, trainer_id: ownerId, name: 'Reused' }),
      gym_member_billing: (gymId) => ({ gym_id: gymId, profile_id: member.id, amount: 30, currency: 'EUR', cycle_start: '2026-12-01' }),
    };
    for (const [table, row] of Object.entries(rows)) {
      const id = randomUUID();
      expect((await a.owner.client.from(table).insert({ id, ...row(a.gymId, a.owner.id) })).error, table).toBeNull();
      for (const write of ['insert', 'upsert'] as const) {
        const reused = await b.owner.client.from(table)[write]([{ id, ...row(b.gymId, b.owner.id) }]);
        expect(reused.error?.code, `${table} ${write}`).toBe('42501');
      }
      // A push of the gym's own row goes on as before.
      expect((await a.owner.client.from(table).upsert([{ id, ...row(a.gymId, a.owner.id) }])).error, table).toBeNull();
    }

    const taken = randomUUID();
    expect((await a.owner.client.from('gym_finances').insert({ id: taken, ...rows.gym_finances(a.gymId, a.owner.id) })).error).toBeNull();
    const pack = randomUUID();
    expect((await b.owner.client.rpc('sell_service_pack', {
      p_pack_id: pack, p_patient_id: b.patients[0], p_service_id: null, p_sessions_total: 5, p_price: 80, p_expires_on: null,
    })).error).toBeNull();
    const paid = await b.owner.client.rpc('register_service_payment', {
      p_idempotency_key: taken, p_attendee_id: null, p_pack_id: pack, p_amount: 80, p_category_id: null, p_paid_on: '2026-12-01',
    });
    expect(paid.error?.code).toBe('42501');
    expect(sql(`select count(*) from gym_finances where id = '${taken}' and gym_id = '${b.gymId}'`)).toBe('0');
  });
});
