// Row rules a member of one gym could get around with a plain write: each door stays shut.
import { randomUUID } from 'node:crypto';
import { addMember, newClient, ownerWithGym, signUp, uniqueEmail } from './helpers';
import { sql } from './database';
import { book, servicesGym, upcomingAt } from './services-fixture';

describe('row rules', () => {
  it('keeps a revoked consent revoked, with the revoker the server saw', async () => {
    const g = await servicesGym();
    const patientId = g.patients[0];
    const consentId = randomUUID();
    const stranger = await signUp('Forger');
    const recorded = await g.owner.client.from('gym_service_patient_consents')
      .insert({ id: consentId, gym_id: g.gymId, patient_id: patientId, recorded_by: stranger.id });
    expect(recorded.error).toBeNull();
    const revoked = await g.owner.client.from('gym_service_patient_consents')
      .update({ revoked_at: new Date().toISOString(), revoked_by: stranger.id }).eq('id', consentId);
    expect(revoked.error).toBeNull();

    const reopened = await g.owner.client.from('gym_service_patient_consents')
      .update({ revoked_at: null, revoked_by: null }).eq('id', consentId);
    expect(reopened.error?.code).toBe('42501');
    const row = sql(`select recorded_by || ' ' || revoked_by || ' ' || (revoked_at is not null)
                     from gym_service_patient_consents where id = '${consentId}'`);
    expect(row).toBe(`${g.owner.id} ${g.owner.id} true`);
  });

  it('lets only owners, admins and the registering practitioner edit a patient', async () => {
    const g = await servicesGym();
    const colleague = await signUp('Colleague');
    await addMember(g.owner, g.gymId, colleague, 'practitioner');
    const own = randomUUID();
    expect((await g.practitioner.client.from('gym_service_patients')
      .insert({ id: own, gym_id: g.gymId, full_name: 'Own patient', created_by: colleague.id })).error).toBeNull();
    expect(sql(`select created_by from gym_service_patients where id = '${own}'`)).toBe(g.practitioner.id);

    // Refused outright, or the patient is not even in the colleague's view: either way nothing changes.
    const rewrite = await colleague.client.from('gym_service_patients').update({ phone: '555-9999', email: 'x@evil.test' }).eq('id', own);
    expect([null, '42501']).toContain(rewrite.error?.code ?? null);
    expect(sql(`select coalesce(phone, '-') || ' ' || coalesce(email, '-') from gym_service_patients where id = '${own}'`)).toBe('- -');
    expect((await g.practitioner.client.from('gym_service_patients').update({ phone: '555-1111' }).eq('id', own)).error).toBeNull();
    expect((await g.owner.client.from('gym_service_patients').update({ phone: '555-2222' }).eq('id', own)).error).toBeNull();
    expect(sql(`select phone from gym_service_patients where id = '${own}'`)).toBe('555-2222');
  });

  it('reaches no stranger\'s profile through a patient row or a membership made for them', async () => {
    const g = await servicesGym();
    const stranger = await signUp('Stranger');
    const member = await signUp('Member');
    const memberRow = await addMember(g.owner, g.gymId, member, 'client');
    const patient = (profileId: string) => ({ id: randomUUID(), gym_id: g.gymId, full_name: 'P', profile_id: profileId });

    expect((await g.practitioner.client.from('gym_service_patients').insert(patient(stranger.id))).error?.code).toBe('42501');
    expect((await g.owner.client.from('gym_service_patients').update({ profile_id: stranger.id }).eq('id', g.patients[0])).error?.code)
      .toBe('42501');
    expect((await g.practitioner.client.from('gym_service_patients').insert(patient(member.id))).error).toBeNull();
    expect((await g.practitioner.client.from('profiles').select('email').eq('id', stranger.id)).data).toEqual([]);

    const membership = (role: string, status: string) => ({ id: randomUUID(), gym_id: g.gymId, profile_id: stranger.id, role, status });
    const cases: Array<[string, string, string, string | null]> = [
      ['an active admin membership', 'admin', 'active', '42501'],
      ['a join request in their name', 'client', 'pending', '42501'],
      ['an active client membership', 'client', 'active', '42501'],
      ['an invitation to a staff role', 'practitioner', 'pending', null],
    ];
    for (const [label, role, status, code] of cases) {
      const { error } = await g.owner.client.from('gym_memberships').insert(membership(role, status));
      expect(error?.code ?? null, label).toBe(code);
    }
    const accepted = await g.owner.client.from('gym_memberships').update({ status: 'active' })
      .eq('profile_id', stranger.id).eq('gym_id', g.gymId);
    expect(accepted.error?.code).toBe('42501');
    expect(sql(`select string_agg(role || ':' || status, ',') from gym_memberships where profile_id = '${stranger.id}'`))
      .toBe('practitioner:pending');
    // The app pushes edits of a member's stored row as an upsert: that is no new membership.
    const repushed = await g.owner.client.from('gym_memberships').upsert([{
      id: memberRow, gym_id: g.gymId, profile_id: member.id, role: 'client', status: 'active', expires_at: '2027-01-31T00:00:00Z',
    }]);
    expect(repushed.error).toBeNull();
  });

  it('records the caller as the author and keeps sign-up roles and profile e-mails to what the app offers', async () => {
    const { owner, gymId } = await ownerWithGym('Author');
    const other = await signUp('Framed');
    const { data: category } = await owner.client.from('finance_categories')
      .insert({ id: randomUUID(), gym_id: gymId, name: 'Sales', type: 'income' }).select('id').single();
    const financeId = randomUUID();
    const written = await owner.client.from('gym_finances').insert({
      id: financeId, gym_id: gymId, category_id: category!.id, amount: 10, transaction_date: '2026-12-01', recorded_by: other.id,
    });
    expect(written.error).toBeNull();
    expect(sql(`select recorded_by from gym_finances where id = '${financeId}'`)).toBe(owner.id);

    for (const role of ['owner', 'admin', 'service_role']) {
      const email = uniqueEmail('raised');
      const { data, error } = await newClient().auth.signUp({ email, password: 'correct horse 1', options: { data: { role } } });
      expect(error, role).toBeNull();
      expect(sql(`select coalesce(role, '-') from profiles where id = '${data.user!.id}'`), role).toBe('-');
    }

    expect((await other.client.from('profiles').update({ email: 'someone-else@example.test' }).eq('id', other.id)).error).toBeNull();
    expect(sql(`select email from profiles where id = '${other.id}'`)).toBe(other.email.toLowerCase());
  });

  it('answers another gym\'s appointment id like any refused write', async () => {
    const a = await servicesGym();
    const b = await servicesGym();
    const taken = await book(a.owner, { service: a.individual, practitioner: a.practitioner.id, startsAt: upcomingAt(9) });
    expect(taken.error).toBeNull();
    const reuse = await book(b.owner, { service: b.individual, practitioner: b.practitioner.id, startsAt: upcomingAt(9) },
      { appointment: taken.appointmentId });
    expect(reuse.error?.code).toBe('42501');
  });
});
