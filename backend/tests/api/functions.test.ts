import { randomUUID } from 'node:crypto';
import { addMember, newClient, ownerWithGym, signUp, type TestUser } from './helpers';

async function rpcError(user: TestUser, fn: string, args: Record<string, unknown>) {
  const { error } = await user.client.rpc(fn, args);
  return error;
}

async function categoryId(user: TestUser, gymId: string, name: string) {
  const { data } = await user.client.from('finance_categories').select('id').eq('gym_id', gymId).eq('name', name).single();
  return data!.id as string;
}

describe('gyms and memberships', () => {
  it('create_gym makes the owner membership and the default categories; a taken slug is 23505', async () => {
    const { owner, gymId } = await ownerWithGym('Create');
    const { data: membership } = await owner.client.from('gym_memberships').select('role, status, profile_id').eq('gym_id', gymId).single();
    expect(membership).toEqual({ role: 'owner', status: 'active', profile_id: owner.id });
    const { data: categories } = await owner.client
      .from('finance_categories')
      .select('name, type, is_default')
      .eq('gym_id', gymId)
      .order('sort_order');
    expect(categories!.map((c) => `${c.type}:${c.name}`)).toEqual([
      'income:membership', 'income:personal_training', 'income:extra_class', 'income:services', 'income:other_income',
      'expense:rent', 'expense:salary', 'expense:utilities', 'expense:equipment', 'expense:other',
    ]);
    expect(categories!.every((c) => c.is_default)).toBe(true);

    const slug = `slug-${randomUUID().slice(0, 8)}`;
    expect((await owner.client.rpc('create_gym', { p_name: 'Uno', p_slug: slug })).error).toBeNull();
    const taken = await rpcError(owner, 'create_gym', { p_name: 'Dos', p_slug: slug });
    expect(taken?.code).toBe('23505');
    expect(taken?.message).toContain('slug');
    const name = `Same Name ${randomUUID().slice(0, 6)}`;
    expect((await owner.client.rpc('create_gym', { p_name: name })).error).toBeNull();
    expect((await rpcError(owner, 'create_gym', { p_name: name }))?.message).toContain('slug');
    expect((await rpcError(owner, 'create_gym', { p_name: 'Bad', p_currency: 'euro' }))?.code).toBe('22023');
    expect((await newClient().rpc('create_gym', { p_name: 'Anon' })).error?.code).toBe('42501');
  });

  it('accept_staff_invite activates a pending staff membership once', async () => {
    const { owner, gymId } = await ownerWithGym('Accept');
    const staff = await signUp('staff');
    await addMember(owner, gymId, staff, 'practitioner', 'pending');
    expect(await rpcError(staff, 'accept_staff_invite', { p_gym_id: gymId, p_role: 'practitioner' })).toBeNull();
    expect(await rpcError(staff, 'accept_staff_invite', { p_gym_id: gymId, p_role: 'practitioner' })).toBeNull();
    const { data } = await staff.client.from('gym_memberships').select('status').eq('profile_id', staff.id).single();
    expect(data!.status).toBe('active');
    expect((await rpcError(staff, 'accept_staff_invite', { p_gym_id: gymId, p_role: 'admin' }))?.code).toBe('P0002');
  });

  it('accept_staff_invite does not let a member approve their own join request', async () => {
    const { owner, gymId } = await ownerWithGym('SelfApprove');
    const member = await signUp('joiner');
    await addMember(owner, gymId, member, 'client', 'pending');
    expect((await rpcError(member, 'accept_staff_invite', { p_gym_id: gymId, p_role: 'client' }))?.code).toBe('P0002');
    const { data } = await owner.client.from('gym_memberships').select('status').eq('profile_id', member.id).single();
    expect(data!.status).toBe('pending');
  });

  it('approve and reject answer only pending join requests, only for owners and admins', async () => {
    const { owner, gymId } = await ownerWithGym('Join');
    const practitioner = await signUp('prac');
    await addMember(owner, gymId, practitioner, 'practitioner');
    const [m1, m2] = [await signUp('m1'), await signUp('m2')];
    const join1 = await addMember(owner, gymId, m1, 'client', 'pending');
    const join2 = await addMember(owner, gymId, m2, 'client', 'pending');

    expect((await rpcError(practitioner, 'approve_gym_member', { p_membership_id: join1 }))?.code).toBe('42501');
    expect(await rpcError(owner, 'approve_gym_member', { p_membership_id: join1 })).toBeNull();
    expect((await rpcError(owner, 'approve_gym_member', { p_membership_id: join1 }))?.code).toBe('P0002');
    expect(await rpcError(owner, 'reject_gym_member', { p_membership_id: join2 })).toBeNull();
    expect((await rpcError(owner, 'reject_gym_member', { p_membership_id: join2 }))?.code).toBe('42501');
    const { data } = await owner.client.from('gym_memberships').select('profile_id, status').eq('role', 'client').eq('gym_id', gymId);
    expect(data).toEqual([{ profile_id: m1.id, status: 'active' }]);
  });

  it('transfer_gym_ownership moves the owner role to an active admin or trainer and ends the old owner\'s access', async () => {
    const { owner, gymId } = await ownerWithGym('Transfer');
    const [admin, invited, outsider, member] = [await signUp('adm'), await signUp('inv'), await signUp('out'), await signUp('mem')];
    await addMember(owner, gymId, admin, 'admin');
    await addMember(owner, gymId, invited, 'admin', 'pending');
    await addMember(owner, gymId, member, 'client');
    const refusal = async (who: TestUser, target: TestUser) =>
      (await rpcError(who, 'transfer_gym_ownership', { p_gym_id: gymId, p_new_owner_id: target.id }))?.message.toLowerCase() ?? '';
    expect(await refusal(owner, invited)).toContain('before ownership');
    expect(await refusal(owner, outsider)).toContain('must be an active owner');
    expect((await rpcError(admin, 'transfer_gym_ownership', { p_gym_id: gymId, p_new_owner_id: admin.id }))?.code).toBe('42501');

    expect(await rpcError(owner, 'transfer_gym_ownership', { p_gym_id: gymId, p_new_owner_id: admin.id })).toBeNull();
    const { data } = await admin.client.from('gym_memberships').select('profile_id, role').eq('gym_id', gymId).eq('status', 'active');
    expect(data).toEqual(expect.arrayContaining([{ profile_id: admin.id, role: 'owner' }, { profile_id: member.id, role: 'client' }]));
    expect(data).toHaveLength(2);
    // The former owner sees nothing of the gym's people any more and can act as its staff in nothing.
    const seen = await owner.client.from('gym_memberships').select('profile_id').eq('gym_id', gymId);
    expect(seen.error).toBeNull();
    expect(seen.data).toEqual([]);
    expect((await rpcError(owner, 'create_gym_invite', { p_gym_id: gymId, p_email: 'late@example.test', p_role: 'trainer' }))?.code).toBe('42501');
    expect((await rpcError(owner, 'transfer_gym_ownership', { p_gym_id: gymId, p_new_owner_id: admin.id }))?.code).toBe('42501');
  });

  it('cancel_staff_invite removes the pending membership and succeeds when it is gone', async () => {
    const { owner, gymId } = await ownerWithGym('Cancel');
    const invitee = await signUp('inv');
    await addMember(owner, gymId, invitee, 'practitioner', 'pending');
    const args = { p_gym_id: gymId, p_profile_id: invitee.id, p_role: 'practitioner' };
    expect((await rpcError(invitee, 'cancel_staff_invite', args))?.code).toBe('42501');
    expect(await rpcError(owner, 'cancel_staff_invite', args)).toBeNull();
    expect(await rpcError(owner, 'cancel_staff_invite', args)).toBeNull();
    const { data } = await owner.client.from('gym_memberships').select('id').eq('profile_id', invitee.id);
    expect(data).toEqual([]);
  });
});

describe('dues', () => {
  async function planFixture(label: string) {
    const { owner, gymId } = await ownerWithGym(label);
    const member = await signUp('member');
    await addMember(owner, gymId, member, 'client');
    const planId = randomUUID();
    const pushed = await owner.client.from('gym_member_billing').upsert([
      { id: planId, gym_id: gymId, profile_id: member.id, amount: 30, currency: 'EUR', period: 'monthly',
        cycle_start: '2026-01-31', status: 'active', paid_through: '2030-01-01' },
    ]);
    expect(pushed.error).toBeNull();
    return { owner, gymId, member, planId, category: await categoryId(owner, gymId, 'membership') };
  }

  it('register_dues_payment advances paid_through on the anchored schedule, once per key', async () => {
    const { owner, gymId, planId, member, category } = await planFixture('Dues');
    const plan = async () =>
      (await owner.client.from('gym_member_billing').select('paid_through').eq('id', planId).single()).data!.paid_through;
    expect(await plan()).toBeNull(); // a pushed paid_through is not the client's to set

    const key = randomUUID();
    const args = { p_billing_id: planId, p_amount: 30, p_category_id: category, p_paid_on: '2026-02-01', p_idempotency_key: key };
    expect(await rpcError(owner, 'register_dues_payment', args)).toBeNull();
    expect(await rpcError(owner, 'register_dues_payment', args)).toBeNull();
    expect(await plan()).toBe('2026-02-28');
    const { data: rows } = await owner.client.from('gym_finances').select('id, amount, currency, source, client_id, transaction_date').eq('gym_id', gymId);
    expect(rows).toEqual([{ id: key, amount: 30, currency: 'EUR', source: 'dues', client_id: member.id, transaction_date: '2026-02-01' }]);

    expect(await rpcError(owner, 'register_dues_payment', { ...args, p_idempotency_key: randomUUID() })).toBeNull();
    expect(await plan()).toBe('2026-03-31');

    const refusals = [
      { args: { ...args, p_billing_id: randomUUID(), p_idempotency_key: randomUUID() }, code: 'P0002' },
      { args: { ...args, p_amount: -5, p_idempotency_key: randomUUID() }, code: '22023' },
      { args: { ...args, p_category_id: randomUUID(), p_idempotency_key: randomUUID() }, code: '22023' },
      { args: { ...args, p_paid_on: 'not-a-date', p_idempotency_key: randomUUID() }, code: '22007' },
    ];
    for (const r of refusals) expect((await rpcError(owner, 'register_dues_payment', r.args))?.code).toBe(r.code);
    expect((await rpcError(member, 'register_dues_payment', { ...args, p_idempotency_key: randomUUID() }))?.code).toBe('42501');
    expect(await plan()).toBe('2026-03-31');
  });

  it('create_dues_plan_with_first_payment creates or adopts the plan and pays its first period once', async () => {
    const { owner, gymId } = await ownerWithGym('FirstPay');
    const member = await signUp('member');
    await addMember(owner, gymId, member, 'client');
    const category = await categoryId(owner, gymId, 'membership');
    const planId = randomUUID();
    const key = randomUUID();
    const args = {
      p_billing_id: planId, p_gym_id: gymId, p_profile_id: member.id, p_amount: 100, p_currency: 'USD',
      p_period: 'yearly', p_cycle_start: '2024-02-29', p_category_id: category, p_idempotency_key: key,
    };
    expect(await rpcError(owner, 'create_dues_plan_with_first_payment', args)).toBeNull();
    expect(await rpcError(owner, 'create_dues_plan_with_first_payment', args)).toBeNull();
    const { data: plan } = await owner.client.from('gym_member_billing').select('paid_through, period, amount').eq('id', planId).single();
    expect(plan).toEqual({ paid_through: '2025-02-28', period: 'yearly', amount: 100 });
    const { data: finance } = await owner.client.from('gym_finances').select('id, transaction_date, source').eq('gym_id', gymId);
    expect(finance).toEqual([{ id: key, transaction_date: '2024-02-29', source: 'dues' }]);

    // The plan row was pushed before the queued call ran.
    const pushedId = randomUUID();
    await owner.client.from('gym_member_billing').upsert([
      { id: pushedId, gym_id: gymId, profile_id: member.id, amount: 20, currency: 'USD', period: 'weekly', cycle_start: '2026-12-29', status: 'active' },
    ]);
    expect(await rpcError(owner, 'create_dues_plan_with_first_payment', {
      ...args, p_billing_id: pushedId, p_amount: 20, p_period: 'weekly', p_cycle_start: '2026-12-29', p_idempotency_key: randomUUID(),
    })).toBeNull();
    const { data: weekly } = await owner.client.from('gym_member_billing').select('paid_through').eq('id', pushedId).single();
    expect(weekly!.paid_through).toBe('2027-01-05');
    expect((await rpcError(owner, 'create_dues_plan_with_first_payment', { ...args, p_billing_id: randomUUID(), p_period: 'daily', p_idempotency_key: randomUUID() }))?.code).toBe('22023');
  });
});

describe('routines', () => {
  async function routineFixture() {
    const { owner, gymId } = await ownerWithGym('Routine');
    const templateId = randomUUID();
    const dayId = randomUUID();
    const keptExercise = randomUUID();
    const keptSet = randomUUID();
    await owner.client.from('routines').insert({ id: templateId, trainer_id: owner.id, gym_id: gymId, name: 'Tpl', is_template: true });
    await owner.client.from('routine_days').insert({ id: dayId, routine_id: templateId, day_name: 'day-1', weekday: 1, order: 0 });
    await owner.client.from('exercises').insert({ id: keptExercise, routine_day_id: dayId, name: 'Squat', sets: 1, reps: '5', order: 0 });
    await owner.client.from('exercise_sets').insert({ id: keptSet, exercise_id: keptExercise, set_number: 1, reps: '5', target_reps: 5 });
    return { owner, gymId, templateId, dayId, keptExercise, keptSet };
  }

  async function tree(user: TestUser, routineId: string) {
    const { data } = await user.client
      .from('routines')
      .select('name, is_active, client_id, routine_days(id, day_name, order, exercises(id, name, order, target_rpe, exercise_sets(id, set_number, reps, target_reps, set_type)))')
      .eq('id', routineId)
      .order('order', { referencedTable: 'routine_days' })
      .single();
    return data;
  }

  it('update_routine_with_days replaces the structure, derives set numbers and keeps untouched sets', async () => {
    const { owner, gymId, templateId, keptExercise, keptSet } = await routineFixture();
    const newDay = randomUUID();
    const newExercise = randomUUID();
    const [s1, s2] = [randomUUID(), randomUUID()];
    const args = {
      p_routine_id: templateId,
      p_patch: { name: 'Renamed' },
      p_days: [
        { id: newDay, order: 0, dayName: 'Monday', weekday: 1, exercises: [
          { id: keptExercise, name: 'Squat', youtubeUrl: null, sets: 1, reps: '5', weight: null, restSeconds: null, notes: null, order: 0 },
          { id: newExercise, name: 'Press', youtubeUrl: null, sets: 2, reps: '8-10', weight: '40', restSeconds: 90, notes: null, order: 1, targetRpe: 8,
            exerciseSets: [
              { id: s1, reps: '8-10', weight: '40', targetRpe: 8, restSeconds: 90, setType: 'working', notes: null },
              { id: s2, reps: 'AMRAP', weight: '40', targetRpe: 9, restSeconds: 90, setType: 'backoff', notes: null },
            ] },
        ] },
      ],
    };
    for (let run = 0; run < 2; run++) expect(await rpcError(owner, 'update_routine_with_days', args)).toBeNull();
    const t = await tree(owner, templateId);
    expect(t!.name).toBe('Renamed');
    expect(t!.routine_days).toHaveLength(1);
    const [squat, press] = [...t!.routine_days[0].exercises].sort((a, b) => a.order - b.order);
    expect(squat.exercise_sets.map((s: { id: string }) => s.id)).toEqual([keptSet]);
    expect(press.target_rpe).toBe(8);
    expect(press.exercise_sets.map((s: { set_number: number; target_reps: number }) => [s.set_number, s.target_reps]).sort()).toEqual([[1, 8], [2, 0]]);

    const practitioner = await signUp('prac');
    await addMember(owner, gymId, practitioner, 'practitioner');
    expect((await rpcError(practitioner, 'update_routine_with_days', { ...args, p_days: null }))?.code).toBe('42501');
    expect((await rpcError(owner, 'update_routine_with_days', { ...args, p_routine_id: randomUUID() }))?.code).toBe('P0002');
  });

  it('assign_template_to_client copies once and deactivates the member’s other routines', async () => {
    const { owner, gymId, templateId } = await routineFixture();
    const member = await signUp('member');
    await addMember(owner, gymId, member, 'client');
    const oldId = randomUUID();
    await owner.client.from('routines').insert({ id: oldId, trainer_id: owner.id, client_id: member.id, gym_id: gymId, name: 'Old', is_active: true });
    const newId = randomUUID();
    const args = { p_template_id: templateId, p_client_id: member.id, p_new_routine_id: newId };
    expect(await rpcError(owner, 'assign_template_to_client', args)).toBeNull();
    expect(await rpcError(owner, 'assign_template_to_client', args)).toBeNull();

    const { data: routines } = await owner.client.from('routines').select('id, is_active, is_template').eq('client_id', member.id);
    expect(routines).toEqual(expect.arrayContaining([
      { id: oldId, is_active: false, is_template: false },
      { id: newId, is_active: true, is_template: false },
    ]));
    expect(routines).toHaveLength(2);
    const copy = await tree(owner, newId);
    expect(copy!.routine_days[0].exercises[0].exercise_sets).toHaveLength(1);
    expect((await rpcError(owner, 'assign_template_to_client', { ...args, p_template_id: oldId, p_new_routine_id: randomUUID() }))?.code).toBe('22023');
  });
});

describe('invitations and profile functions', () => {
  it('create_gym_invite returns the row and refuses with the catalogue codes', async () => {
    const { owner, gymId } = await ownerWithGym('Invite');
    const email = `New.Person+${randomUUID().slice(0, 6)}@Example.test`;
    const { data: invite, error } = await owner.client.rpc('create_gym_invite', { p_gym_id: gymId, p_email: email.toLowerCase(), p_role: 'practitioner' });
    expect(error).toBeNull();
    expect(Object.keys(invite).sort()).toEqual(expect.arrayContaining(['id', 'gym_id', 'email', 'role', 'token', 'expires_at', 'created_at']));
    expect(invite.email).toBe(email.toLowerCase());

    const member = await signUp('member');
    await addMember(owner, gymId, member, 'client');
    const outsider = await signUp('outsider');
    const cases = [
      { who: owner, args: { p_gym_id: gymId, p_email: 'not-an-email', p_role: 'client' }, message: 'INVALID_EMAIL' },
      { who: owner, args: { p_gym_id: gymId, p_email: 'ok@example.test', p_role: 'owner' }, message: 'INVALID_INVITE_ROLE' },
      { who: owner, args: { p_gym_id: gymId, p_email: member.email, p_role: 'client' }, message: 'ALREADY_GYM_MEMBER' },
      { who: owner, args: { p_gym_id: gymId, p_email: email.toLowerCase(), p_role: 'practitioner' }, message: 'INVITE_SEND_COOLDOWN' },
      { who: outsider, args: { p_gym_id: gymId, p_email: 'ok@example.test', p_role: 'client' }, message: 'NOT_GYM_ADMIN' },
    ];
    for (const c of cases) expect((await rpcError(c.who, 'create_gym_invite', c.args))?.message).toBe(c.message);

    const { data: listed } = await owner.client.from('gym_invites').select('id').eq('gym_id', gymId).is('accepted_at', null);
    expect(listed).toEqual([{ id: invite.id }]);
    expect((await outsider.client.from('gym_invites').select('id').eq('gym_id', gymId)).data).toEqual([]);
    expect((await rpcError(outsider, 'cancel_gym_invite', { p_id: invite.id }))?.message).toBe('NOT_GYM_ADMIN');
    expect(await rpcError(owner, 'cancel_gym_invite', { p_id: invite.id })).toBeNull();
    expect((await rpcError(owner, 'cancel_gym_invite', { p_id: invite.id }))?.message).toBe('INVITE_NOT_FOUND');
  });

  it('merges notification preferences, records presence and refuses deleting a gym owner', async () => {
    const { owner } = await ownerWithGym('Prefs');
    expect((await owner.client.rpc('merge_notification_prefs', { p_patch: { a: true } })).error).toBeNull();
    const { data: merged } = await owner.client.rpc('merge_notification_prefs', { p_patch: { b: false } });
    expect(merged).toEqual({ a: true, b: false });
    expect((await rpcError(owner, 'merge_notification_prefs', { p_patch: ['x'] }))?.code).toBe('22023');

    expect(await rpcError(owner, 'touch_last_seen', {})).toBeNull();
    const { data: profile } = await owner.client.from('profiles').select('last_seen_on').eq('id', owner.id).single();
    expect(profile!.last_seen_on).toBe(new Date().toISOString().slice(0, 10));

    const refused = await rpcError(owner, 'delete_account', {});
    expect(refused?.code).toBe('23503');
    const loner = await signUp('loner');
    expect(await rpcError(loner, 'delete_account', {})).toBeNull();
    expect((await newClient().auth.signInWithPassword({ email: loner.email, password: loner.password })).error?.message).toBe('Invalid login credentials');
  });
});
