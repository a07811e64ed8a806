import { randomUUID } from 'node:crypto';
import { sql } from './database';
import { addMember, ownerWithGym, raw, signUp } from './helpers';

function templates(gymId: string, count: number, name = (i: number) => `Class ${i}`) {
  return Array.from({ length: count }, (_, i) => ({
    id: randomUUID(),
    gym_id: gymId,
    name: name(i),
    day_of_week: i % 7,
    start_time: '08:00',
    duration_min: 60,
    is_active: true,
    class_type: 'group',
  }));
}

describe('table reads and writes', () => {
  it('upserts batches on the key, and a key left out of some rows keeps the stored value', async () => {
    const { owner, gymId } = await ownerWithGym('Up');
    const rows = templates(gymId, 3);
    const first = await owner.client.from('gym_class_templates').upsert(rows).select('id, name');
    expect(first.error).toBeNull();
    expect(first.data).toHaveLength(3);

    const renamed = rows.map((r, i) => ({ ...r, name: `Renamed ${i}` }));
    const second = await owner.client.from('gym_class_templates').upsert(renamed, { onConflict: 'id' });
    expect(second.error).toBeNull();
    const { data } = await owner.client.from('gym_class_templates').select('name').eq('gym_id', gymId).order('name');
    expect(data!.map((r) => r.name)).toEqual(['Renamed 0', 'Renamed 1', 'Renamed 2']);

    // Keys a row leaves out: the stored value stays on an update, the column default applies on an insert.
    await owner.client.from('gym_class_templates').update({ instructor_name: 'Keep me' }).eq('id', rows[1].id);
    const { is_active: _dropped, ...newRow } = templates(gymId, 1)[0];
    const partial = await owner.client.from('gym_class_templates').upsert([
      { ...rows[0], instructor_name: 'Given' },
      { id: rows[1].id, gym_id: gymId, name: 'Only name', day_of_week: 1, start_time: '09:00', duration_min: 30, class_type: 'group' },
      newRow,
    ]);
    expect(partial.error).toBeNull();
    const { data: kept } = await owner.client.from('gym_class_templates').select('id, instructor_name, is_active, name').in('id', [rows[0].id, rows[1].id, newRow.id]);
    const byId = Object.fromEntries(kept!.map((r) => [r.id, r]));
    expect(byId[rows[0].id].instructor_name).toBe('Given');
    expect(byId[rows[1].id]).toMatchObject({ instructor_name: 'Keep me', name: 'Only name', is_active: true });
    expect(byId[newRow.id].is_active).toBe(true);

    // One batch, two gyms: the first carries a zone, the second leaves it out, so the client sends null for it.
    const { data: secondGym } = await owner.client.rpc('create_gym', { p_name: `Up second ${randomUUID().slice(0, 6)}` });
    await owner.client.from('gyms').update({ timezone: 'Asia/Tokyo' }).eq('id', secondGym);
    const push = await owner.client.from('gyms').upsert([
      { id: gymId, name: 'First', currency: 'EUR', timezone: 'Europe/Rome', is_public: false },
      { id: secondGym, name: 'Second', currency: 'EUR', is_public: false },
    ]);
    expect(push.error).toBeNull();
    const { data: gyms } = await owner.client.from('gyms').select('name, timezone, currency').in('id', [gymId, secondGym]).order('name');
    expect(gyms).toEqual([
      { name: 'First', timezone: 'Europe/Rome', currency: 'EUR' },
      { name: 'Second', timezone: 'Asia/Tokyo', currency: 'EUR' },
    ]);
  });

  it('caps answers at 1000 rows and pages with range', async () => {
    const { owner, gymId } = await ownerWithGym('Cap');
    const rows = templates(gymId, 2500, (i) => `C${String(i).padStart(4, '0')}`);
    const { error } = await owner.client.from('gym_class_templates').upsert(rows);
    expect(error).toBeNull();

    const all = await owner.client.from('gym_class_templates').select('id').eq('gym_id', gymId);
    expect(all.data).toHaveLength(1000);
    const asked = await owner.client.from('gym_class_templates').select('id').eq('gym_id', gymId).limit(5000);
    expect(asked.data).toHaveLength(1000);

    const pages: number[] = [];
    const seen = new Set<string>();
    for (let from = 0; ; from += 1000) {
      const page = await owner.client
        .from('gym_class_templates')
        .select('id, name')
        .eq('gym_id', gymId)
        .order('id', { ascending: true })
        .range(from, from + 999);
      expect(page.error).toBeNull();
      pages.push(page.data!.length);
      page.data!.forEach((r) => seen.add(r.id));
      if (page.data!.length < 1000) break;
    }
    expect(pages).toEqual([1000, 1000, 500]);
    expect(seen.size).toBe(2500);

    const counted = await owner.client
      .from('gym_class_templates')
      .select('id', { count: 'exact' })
      .eq('gym_id', gymId)
      .range(0, 9);
    expect(counted.count).toBe(2500);
  });

  it('reads a routine with its days, exercises and sets nested, in order', async () => {
    const { owner, gymId } = await ownerWithGym('Nest');
    const routineId = randomUUID();
    const dayIds = [randomUUID(), randomUUID()];
    const exerciseId = randomUUID();
    const w = async (table: string, rows: object[]) => {
      const { error } = await owner.client.from(table).upsert(rows);
      expect(error, table).toBeNull();
    };
    await w('routines', [{ id: routineId, trainer_id: owner.id, gym_id: gymId, name: 'Push', is_template: true }]);
    await w('routine_days', [
      { id: dayIds[0], routine_id: routineId, day_name: 'day-1', weekday: 1, order: 1 },
      { id: dayIds[1], routine_id: routineId, day_name: 'day-0', weekday: 0, order: 0 },
    ]);
    await w('exercises', [{ id: exerciseId, routine_day_id: dayIds[0], name: 'Bench', sets: 2, reps: '8-10', order: 0 }]);
    await w('exercise_sets', [
      { id: randomUUID(), exercise_id: exerciseId, set_number: 1, reps: '8-10', target_reps: 8, set_type: 'working' },
      { id: randomUUID(), exercise_id: exerciseId, set_number: 2, reps: '8', target_reps: 8, set_type: 'backoff' },
    ]);

    const { data, error } = await owner.client
      .from('routines')
      .select('*, routine_days(*, exercises(*, exercise_sets(*)))')
      .eq('gym_id', gymId)
      .order('order', { referencedTable: 'routine_days' });
    expect(error).toBeNull();
    expect(data).toHaveLength(1);
    const days = data![0].routine_days;
    expect(days.map((d: { id: string }) => d.id)).toEqual([dayIds[1], dayIds[0]]);
    expect(days[1].exercises[0].name).toBe('Bench');
    expect(days[1].exercises[0].exercise_sets).toHaveLength(2);
    expect(days[0].exercises).toEqual([]);
  });

  it('answers single-row reads with the object or 406 PGRST116', async () => {
    const { owner, gymId } = await ownerWithGym('One');
    const one = await owner.client.from('gyms').select('id, currency').eq('id', gymId).single();
    expect(one.data).toEqual({ id: gymId, currency: 'USD' });
    const none = await owner.client.from('gyms').select('id').eq('id', randomUUID()).single();
    expect(none.status).toBe(406);
    expect(none.error?.code).toBe('PGRST116');
    const many = await owner.client.from('finance_categories').select('id').eq('gym_id', gymId).single();
    expect(many.error?.code).toBe('PGRST116');
    const maybe = await owner.client.from('gyms').select('id').eq('id', randomUUID()).maybeSingle();
    expect(maybe.error).toBeNull();
    expect(maybe.data).toBeNull();
  });

  it('filters with in lists of 100 ids, negations, is and comparisons', async () => {
    const { owner, gymId } = await ownerWithGym('In');
    const rows = templates(gymId, 150);
    rows[0].name = 'with, comma (and parens)';
    await owner.client.from('gym_class_templates').upsert(rows);
    const ids = rows.slice(0, 100).map((r) => r.id);
    const picked = await owner.client.from('gym_class_templates').select('id').in('id', ids);
    expect(picked.error).toBeNull();
    expect(new Set(picked.data!.map((r) => r.id))).toEqual(new Set(ids));

    const notIn = await owner.client.from('gym_class_templates').select('id').eq('gym_id', gymId).not('id', 'in', `(${ids.join(',')})`);
    expect(notIn.data).toHaveLength(50);
    const byName = await owner.client.from('gym_class_templates').select('id').in('name', [rows[0].name, 'Class 1']);
    expect(byName.data!.map((r) => r.id).sort()).toEqual([rows[0].id, rows[1].id].sort());
    const early = await owner.client.from('gym_class_templates').select('id').eq('gym_id', gymId).lt('day_of_week', 2).is('instructor_id', null);
    expect(early.data!.length).toBe(rows.filter((r) => r.day_of_week < 2).length);
  });

  it('writes with PATCH and DELETE through filters and returns the touched ids', async () => {
    const { owner, gymId } = await ownerWithGym('Patch');
    const rows = templates(gymId, 2);
    await owner.client.from('gym_class_templates').insert(rows);
    const patched = await owner.client.from('gym_class_templates').update({ is_active: false }).eq('id', rows[0].id).select('id');
    expect(patched.data).toEqual([{ id: rows[0].id }]);
    const removed = await owner.client.from('gym_class_templates').delete().eq('id', rows[1].id);
    expect(removed.error).toBeNull();
    const gone = await owner.client.from('gym_class_templates').delete().eq('id', randomUUID());
    expect(gone.error).toBeNull();
    const { data } = await owner.client.from('gym_class_templates').select('id, is_active').eq('gym_id', gymId);
    expect(data).toEqual([{ id: rows[0].id, is_active: false }]);
  });

  it('refuses a PATCH of the key a row is found by on every table, and never tells whether another key is taken', async () => {
    const a = await ownerWithGym('KeyA');
    const b = await ownerWithGym('KeyB');
    const [own] = templates(a.gymId, 1);
    const [theirs] = templates(b.gymId, 1);
    await a.owner.client.from('gym_class_templates').insert(own);
    await b.owner.client.from('gym_class_templates').insert(theirs);
    // Every table's primary key as the database has it, each patched to another value.
    const keys = sql(`select c.table_name || '.' || k.column_name from information_schema.table_constraints c
      join information_schema.key_column_usage k using (constraint_schema, constraint_name)
      where c.table_schema = 'public' and c.constraint_type = 'PRIMARY KEY' order by 1`).split('\n');
    expect(keys).toContain('gym_service_patients.id');
    for (const key of keys) {
      const [table, column] = key.split('.');
      const res = await raw(`/rest/v1/${table}?${column}=eq.${randomUUID()}`, {
        method: 'PATCH', token: a.owner.accessToken, headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ [column]: randomUUID() }),
      });
      expect({ key, status: res.status, code: (await res.json()).code }).toEqual({ key, status: 403, code: '42501' });
    }
    const taken = await a.owner.client.from('gym_class_templates').update({ id: theirs.id }).eq('id', own.id);
    const free = await a.owner.client.from('gym_class_templates').update({ id: randomUUID() }).eq('id', own.id);
    expect(taken.error).toEqual(free.error);
    expect(taken.error?.code).toBe('42501');
  });
});

describe('row-level security', () => {
  it('keeps gym B out of reach of a user of gym A', async () => {
    const a = await ownerWithGym('GymA');
    const b = await ownerWithGym('GymB');
    const bRows = templates(b.gymId, 1);
    await b.owner.client.from('gym_class_templates').insert(bRows);

    for (const table of ['gyms', 'gym_memberships', 'gym_class_templates', 'finance_categories']) {
      const column = table === 'gyms' ? 'id' : 'gym_id';
      const { data, error } = await a.owner.client.from(table).select('*').eq(column, b.gymId);
      expect(error, table).toBeNull();
      expect(data, table).toEqual([]);
    }
    // Overwriting B's row by id, moving A's row into B, inserting into B: all refused.
    const takeover = await a.owner.client.from('gym_class_templates').upsert([{ ...bRows[0], gym_id: a.gymId, name: 'mine' }]);
    expect(takeover.error?.code).toBe('42501');
    const aRows = templates(a.gymId, 1);
    await a.owner.client.from('gym_class_templates').insert(aRows);
    const move = await a.owner.client.from('gym_class_templates').update({ gym_id: b.gymId }).eq('id', aRows[0].id);
    expect(move.error?.code).toBe('42501');
    const plant = await a.owner.client.from('gym_class_templates').insert(templates(b.gymId, 1));
    expect(plant.error?.code).toBe('42501');
    // A change aimed at rows one cannot see changes nothing and answers as if nothing matched,
    // so filters cannot probe what another gym's rows hold.
    const gymEdit = await a.owner.client.from('gyms').update({ name: 'hijacked' }).eq('id', b.gymId).select('id');
    expect(gymEdit).toMatchObject({ error: null, data: [] });
    const del = await a.owner.client.from('gym_class_templates').delete().eq('id', bRows[0].id);
    expect(del.error).toBeNull();
    const probe = async (method: string, name: string) => {
      const patch = method === 'PATCH';
      const res = await raw(`/rest/v1/gym_class_templates?gym_id=eq.${b.gymId}&name=eq.${encodeURIComponent(name)}`, {
        method,
        token: a.owner.accessToken,
        body: patch ? JSON.stringify({ name: 'hijacked' }) : undefined,
        headers: patch ? { 'content-type': 'application/json' } : {},
      });
      return { status: res.status, body: await res.text() };
    };
    for (const method of ['PATCH', 'DELETE']) {
      expect(await probe(method, bRows[0].name), method).toEqual(await probe(method, 'no such class'));
    }
    // A change to rows one can see but not change is refused, never reported as done.
    const viewer = await signUp('viewer');
    await addMember(a.owner, a.gymId, viewer, 'practitioner');
    const seenNotWritable = await viewer.client.from('gym_class_templates').update({ name: 'x' }).eq('id', aRows[0].id).select('id');
    expect(seenNotWritable.error?.code).toBe('42501');
    const seenNotDeletable = await viewer.client.from('gym_class_templates').delete().eq('id', aRows[0].id);
    expect(seenNotDeletable.error?.code).toBe('42501');
    const { data: still } = await b.owner.client.from('gym_class_templates').select('name').eq('id', bRows[0].id).single();
    expect(still!.name).toBe(bRows[0].name);
    const { data: bGym } = await b.owner.client.from('gyms').select('name').eq('id', b.gymId).single();
    expect(bGym!.name).not.toBe('hijacked');
  });

  it('lets nobody raise their own role or make an owner', async () => {
    const { owner, gymId } = await ownerWithGym('Roles');
    const admin = await signUp('admin');
    const membershipId = await addMember(owner, gymId, admin, 'admin');
    const cases = [
      { name: 'own role to owner', run: () => admin.client.from('gym_memberships').update({ role: 'owner' }).eq('id', membershipId) },
      { name: 'own status', run: () => admin.client.from('gym_memberships').update({ status: 'inactive' }).eq('id', membershipId) },
      {
        name: 'second owner',
        run: () =>
          admin.client.from('gym_memberships').insert({ gym_id: gymId, profile_id: admin.id, role: 'owner', status: 'active' }),
      },
      {
        name: 'remove the owner',
        run: () => admin.client.from('gym_memberships').delete().eq('gym_id', gymId).eq('role', 'owner'),
      },
    ];
    for (const c of cases) {
      const { error } = await c.run();
      expect(error?.code, c.name).toBe('42501');
    }
    const client = await signUp('client');
    const clientMembership = await addMember(owner, gymId, client, 'client');
    const selfPromote = await client.client.from('gym_memberships').update({ role: 'admin' }).eq('id', clientMembership).select('id');
    expect(selfPromote.error?.code).toBe('42501');
    const { data: roles } = await owner.client.from('gym_memberships').select('profile_id, role').eq('gym_id', gymId).order('role');
    expect(roles).toEqual(
      expect.arrayContaining([
        { profile_id: admin.id, role: 'admin' },
        { profile_id: client.id, role: 'client' },
        { profile_id: owner.id, role: 'owner' },
      ]),
    );
    expect(roles).toHaveLength(3);

    await owner.client.from('profiles').update({ role: 'trainer' }).eq('id', owner.id);
    const accountRole = await owner.client.from('profiles').update({ role: 'admin' }).eq('id', owner.id);
    expect(accountRole.error?.code).toBe('42501');
  });

  it('hides a practitioner’s private notes from another practitioner until the patient consents', async () => {
    const { owner, gymId } = await ownerWithGym('Notes');
    const p1 = await signUp('prac1');
    const p2 = await signUp('prac2');
    await addMember(owner, gymId, p1, 'practitioner');
    await addMember(owner, gymId, p2, 'practitioner');
    const patientId = randomUUID();
    const patient = { id: patientId, gym_id: gymId, full_name: 'Pat', created_by: p1.id };
    expect((await p1.client.from('gym_service_patients').insert(patient)).error).toBeNull();
    const noteId = randomUUID();
    const note = { id: noteId, gym_id: gymId, patient_id: patientId, author_id: p1.id, body: 'private' };
    expect((await p1.client.from('gym_service_patient_notes').insert(note)).error).toBeNull();

    expect((await p2.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([]);
    const forged = await p2.client.from('gym_service_patient_notes').insert({ ...note, id: randomUUID() });
    expect(forged.error?.code).toBe('42501');
    const edit = await p2.client.from('gym_service_patient_notes').update({ body: 'changed' }).eq('id', noteId).select('id');
    expect(edit).toMatchObject({ error: null, data: [] });
    expect((await p1.client.from('gym_service_patient_notes').select('body').eq('id', noteId).single()).data).toEqual({ body: 'private' });

    // Only owners, admins and practitioners related to the patient record or revoke consents, and
    // nobody becomes related by rewriting who registered the patient.
    const unrelated = await p2.client
      .from('gym_service_patient_consents')
      .insert({ id: randomUUID(), gym_id: gymId, patient_id: patientId, recorded_by: p2.id });
    expect(unrelated.error?.code).toBe('42501');
    const rewrite = await p2.client.from('gym_service_patients').update({ created_by: p2.id }).eq('id', patientId);
    expect([null, '42501']).toContain(rewrite.error?.code ?? null);
    const { data: patientRow } = await owner.client.from('gym_service_patients').select('created_by').eq('id', patientId).single();
    expect(patientRow).toEqual({ created_by: p1.id });
    const afterRewrite = await p2.client
      .from('gym_service_patient_consents')
      .insert({ id: randomUUID(), gym_id: gymId, patient_id: patientId, recorded_by: p2.id });
    expect(afterRewrite.error?.code).toBe('42501');
    expect((await p2.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([]);

    // A consent recorded in another gym (one p2 made for the purpose) shares nothing here.
    const { data: elsewhere } = await p2.client.rpc('create_gym', { p_name: `Side ${randomUUID().slice(0, 6)}` });
    const planted = await p2.client
      .from('gym_service_patient_consents')
      .insert({ id: randomUUID(), gym_id: elsewhere as string, patient_id: patientId, recorded_by: p2.id });
    expect(planted.error).toBeNull();
    expect((await p2.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([]);

    const consentId = randomUUID();
    const recorded = await p1.client
      .from('gym_service_patient_consents')
      .insert({ id: consentId, gym_id: gymId, patient_id: patientId, recorded_by: p1.id });
    expect(recorded.error).toBeNull();
    // Shared notes reach the gym's staff who see the patient; p2 is not related to them.
    expect((await owner.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([{ id: noteId }]);
    expect((await p2.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([]);
    await p2.client
      .from('gym_service_patient_consents')
      .update({ revoked_at: new Date().toISOString(), revoked_by: p2.id })
      .eq('id', consentId);
    const stillActive = await owner.client.from('gym_service_patient_consents').select('revoked_at').eq('id', consentId).single();
    expect(stillActive.data).toEqual({ revoked_at: null });
    const revoked = await owner.client
      .from('gym_service_patient_consents')
      .update({ revoked_at: new Date().toISOString(), revoked_by: owner.id })
      .eq('id', consentId);
    expect(revoked.error).toBeNull();
    expect((await owner.client.from('gym_service_patient_notes').select('id').eq('patient_id', patientId)).data).toEqual([]);
  });
});

describe('malformed queries and injection attempts', () => {
  it('answers 400 and changes nothing', async () => {
    const { owner, gymId } = await ownerWithGym('Evil');
    const rows = templates(gymId, 2);
    await owner.client.from('gym_class_templates').insert(rows);
    const token = owner.accessToken;
    const evilValue = encodeURIComponent(`x'); delete from gym_class_templates; --`);
    const cases: Array<{ name: string; path: string; method?: string; body?: string; status: number; code?: string }> = [
      { name: 'injection in a value', path: `gym_class_templates?name=eq.${evilValue}`, status: 200 },
      { name: 'injection in an in list', path: `gym_class_templates?id=in.(${evilValue})`, status: 400, code: '22P02' },
      { name: 'column name with sql', path: `gym_class_templates?select=id,name;drop%20table%20gyms`, status: 400, code: 'PGRST100' },
      { name: 'quoted column with sql', path: `gym_class_templates?select=%22id%22%20from%20gyms--%22`, status: 400 },
      { name: 'unknown column in filter', path: `gym_class_templates?secret=eq.1`, status: 400, code: 'PGRST204' },
      { name: 'order by expression', path: `gym_class_templates?order=(select%201)`, status: 400, code: 'PGRST100' },
      { name: 'unknown table', path: `pg_shadow?select=*`, status: 404, code: 'PGRST205' },
      { name: 'schema in the name', path: `auth.users?select=*`, status: 404, code: 'PGRST205' },
      { name: 'bad operator', path: `gym_class_templates?name=like2.x`, status: 400, code: 'PGRST100' },
      { name: 'bad limit', path: `gym_class_templates?limit=1;select`, status: 400, code: 'PGRST100' },
      {
        name: 'delete with injected filter',
        path: `gym_class_templates?id=eq.${encodeURIComponent(`${rows[0].id}' or '1'='1`)}`,
        method: 'DELETE',
        status: 400,
        code: '22P02',
      },
      {
        name: 'patch with unknown column',
        path: `gym_class_templates?id=eq.${rows[0].id}`,
        method: 'PATCH',
        body: JSON.stringify({ name: 'x', 'name" = \'y\' --': 1 }),
        status: 400,
        code: 'PGRST204',
      },
      { name: 'broken json', path: `gym_class_templates`, method: 'POST', body: '{"id":', status: 400, code: 'PGRST102' },
      // Bound values end at a NUL byte: what follows one must not quietly drop out of the filter.
      {
        name: 'NUL in a filter value',
        path: `gym_class_templates?name=eq.${encodeURIComponent(rows[0].name)}%00x`,
        method: 'DELETE',
        status: 400,
        code: 'PGRST100',
      },
      { name: 'NUL in a function argument', path: `rpc/create_gym`, method: 'POST', body: '{"p_name":"a\\u0000b"}', status: 400 },
      { name: 'rpc to a catalog function', path: `rpc/pg_terminate_backend`, method: 'POST', body: '{"pid":1}', status: 404, code: 'PGRST202' },
      { name: 'rpc with unknown argument', path: `rpc/create_gym`, method: 'POST', body: '{"p_name":"x","p_owner":"y"}', status: 404, code: 'PGRST202' },
    ];
    for (const c of cases) {
      const res = await raw(`/rest/v1/${c.path}`, {
        method: c.method ?? 'GET',
        token,
        body: c.body,
        headers: c.body ? { 'content-type': 'application/json' } : {},
      });
      expect(res.status, c.name).toBe(c.status);
      if (c.code) expect((await res.json()).code, c.name).toBe(c.code);
    }
    const { data } = await owner.client.from('gym_class_templates').select('id, name').eq('gym_id', gymId).order('name');
    expect(data).toEqual(rows.map((r) => ({ id: r.id, name: r.name })).sort((x, y) => x.name.localeCompare(y.name)));
    const { data: gyms } = await owner.client.from('gyms').select('id').eq('id', gymId);
    expect(gyms).toHaveLength(1);
  });
});

describe('refusals of pushed rows', () => {
  it('are data errors (class 22) or 42501, never codes the sync would retry forever', async () => {
    const { owner, gymId } = await ownerWithGym('Refuse');
    const other = await ownerWithGym('Other');
    const person = await signUp('person');
    await addMember(owner, gymId, person, 'client');
    const { data: otherGym } = await other.owner.client.from('gyms').select('slug').eq('id', other.gymId).single();
    const cases: Array<{ name: string; run: () => PromiseLike<{ error: { code: string } | null }> }> = [
      { name: 'weekday out of range', run: () => owner.client.from('gym_class_templates').upsert([{ ...templates(gymId, 1)[0], day_of_week: 9 }]) },
      { name: 'negative amount', run: () => owner.client.from('gym_member_billing').upsert([{ id: randomUUID(), gym_id: gymId, profile_id: person.id, amount: -1, cycle_start: '2026-01-01' }]) },
      { name: 'unknown category type', run: () => owner.client.from('finance_categories').upsert([{ id: randomUUID(), gym_id: gymId, name: 'x', type: 'gift' }]) },
      { name: 'bad currency', run: () => owner.client.from('gyms').update({ currency: 'euro' }).eq('id', gymId) },
      { name: 'taken slug', run: () => owner.client.from('gyms').update({ slug: otherGym!.slug }).eq('id', gymId) },
      { name: 'same person and role twice', run: () => owner.client.from('gym_memberships').upsert([{ id: randomUUID(), gym_id: gymId, profile_id: person.id, role: 'client', status: 'active' }]) },
      { name: 'missing name', run: () => owner.client.from('gym_class_templates').upsert([{ ...templates(gymId, 1)[0], name: null }]) },
    ];
    for (const c of cases) {
      const { error } = await c.run();
      expect(error?.code, c.name).toMatch(/^(22...|23502|42501)$/);
    }
  });
});
