// What the server decides about routine edits and deletions, whatever a client sends.
import { randomUUID } from 'node:crypto';
import { sql } from './database';
import { addMember, ownerWithGym, signUp } from './helpers';

async function routineWithTree() {
  const { owner, gymId } = await ownerWithGym('RoutineEdits');
  const admin = await signUp('admin');
  await addMember(owner, gymId, admin, 'admin');
  const ids = { routine: randomUUID(), day: randomUUID(), exercise: randomUUID(), set: randomUUID() };
  const insert = async (table: string, row: Record<string, unknown>) => {
    const { error } = await owner.client.from(table).insert(row);
    expect(error).toBeNull();
  };
  await insert('routines', { id: ids.routine, trainer_id: owner.id, gym_id: gymId, name: 'Push', is_template: true });
  await insert('routine_days', { id: ids.day, routine_id: ids.routine, day_name: 'day-0', weekday: 1, order: 0 });
  await insert('exercises', { id: ids.exercise, routine_day_id: ids.day, name: 'Bench', sets: 1, reps: '8', order: 0 });
  await insert('exercise_sets', { id: ids.set, exercise_id: ids.exercise, set_number: 1, reps: '8', target_reps: 8 });
  return { owner, admin, gymId, ids };
}

const authorOf = (routineId: string) => sql(`select trainer_id from public.routines where id = '${routineId}'`);

describe('a structure edit that names only what it changes', () => {
  it('keeps the stored value of every field and row it does not send, and brings back no partial row removed meanwhile', async () => {
    const { admin, ids } = await routineWithTree();
    // Another device's changes, already on the server when this edit arrives.
    sql(`update public.exercises set notes = 'Arch' where id = '${ids.exercise}'`);
    sql(`update public.exercise_sets set target_weight = '60' where id = '${ids.set}'`);
    const gone = randomUUID();
    const edit = (days: unknown) => admin.client.rpc('update_routine_with_days', { p_routine_id: ids.routine, p_patch: {}, p_days: days });

    expect((await edit([{ id: ids.day, order: 0, exercises: [{ id: ids.exercise, order: 0, name: 'Incline bench' }] }])).error).toBeNull();
    expect(sql(`select day_name || ' ' || weekday from public.routine_days where routine_id = '${ids.routine}'`)).toBe('day-0 1');
    expect(sql(`select name || ' ' || sets || ' ' || reps || ' ' || notes from public.exercises where id = '${ids.exercise}'`)).toBe('Incline bench 1 8 Arch');
    expect(sql(`select reps || ' ' || target_weight from public.exercise_sets where id = '${ids.set}'`)).toBe('8 60');

    const sets = [{ id: ids.set, reps: '10' }, { id: gone, weight: '70' }];
    expect((await edit([{ id: ids.day, order: 0, exercises: [{ id: ids.exercise, order: 0, sets: 1, reps: '10', exerciseSets: sets }] }])).error).toBeNull();
    expect(sql(`select count(*) || ' ' || min(reps) || ' ' || min(target_reps) || ' ' || min(target_weight) || ' ' || min(set_type) from public.exercise_sets where exercise_id = '${ids.exercise}'`)).toBe(
      '1 10 10 60 working',
    );
    expect(sql(`select name || ' ' || reps || ' ' || notes from public.exercises where id = '${ids.exercise}'`)).toBe('Incline bench 10 Arch');
  });
});

describe('routine author and deletion', () => {
  it.each([
    ['the queued structure edit', 'rpc'],
    ['a pushed row', 'rest'],
  ])('%s cannot hand a routine to another author, even for an admin', async (_label, path) => {
    const { owner, admin, ids } = await routineWithTree();
    const { error } =
      path === 'rpc'
        ? await admin.client.rpc('update_routine_with_days', {
            p_routine_id: ids.routine,
            p_patch: { name: 'Mine now', trainerId: admin.id },
            p_days: null,
          })
        : await admin.client.from('routines').update({ trainer_id: admin.id, name: 'Mine now' }).eq('id', ids.routine);
    expect(error?.code).toBe('42501');
    expect(authorOf(ids.routine)).toBe(owner.id);
    expect(sql(`select name from public.routines where id = '${ids.routine}'`)).toBe('Push');
  });

  it('keeps an edit that names the stored author', async () => {
    const { owner, admin, ids } = await routineWithTree();
    const { error } = await admin.client.rpc('update_routine_with_days', {
      p_routine_id: ids.routine,
      p_patch: { name: 'Push A', trainerId: owner.id },
      p_days: null,
    });
    expect(error).toBeNull();
    expect(sql(`select name || ' ' || trainer_id from public.routines where id = '${ids.routine}'`)).toBe(`Push A ${owner.id}`);
  });

  it('deleting a routine removes its days, exercises and sets with it', async () => {
    const { owner, ids } = await routineWithTree();
    const { error } = await owner.client.from('routines').delete().eq('id', ids.routine);
    expect(error).toBeNull();
    const left = sql(
      `select (select count(*) from public.routine_days where id = '${ids.day}') + ` +
        `(select count(*) from public.exercises where id = '${ids.exercise}') + ` +
        `(select count(*) from public.exercise_sets where id = '${ids.set}')`,
    );
    expect(left).toBe('0');
  });
});

describe("a routine's days, exercises and sets", () => {
  const parts = [
    ['routine_days', 'day', (ids: Record<string, string>) => ({ id: randomUUID(), routine_id: ids.routine, day_name: 'day-1', order: 1 })],
    ['exercises', 'exercise', (ids: Record<string, string>) => ({ id: randomUUID(), routine_day_id: ids.day, name: 'Row', sets: 1, reps: '8', order: 1 })],
    ['exercise_sets', 'set', (ids: Record<string, string>) => ({ id: randomUUID(), exercise_id: ids.exercise, set_number: 2, reps: '8', target_reps: 8 })],
  ] as const;

  it.each(parts)('%s are read and written by whoever may write the routine, and by no one else', async (table, key, fresh) => {
    const { owner, admin, gymId, ids } = await routineWithTree();
    const practitioner = await signUp('practitioner');
    await addMember(owner, gymId, practitioner, 'practitioner');
    const { owner: stranger } = await ownerWithGym('Stranger');
    const count = () => sql(`select count(*) from public.${table} where id = '${ids[key]}'`);
    const [column, change] = key === 'set' ? ['set_number', { set_number: 9 }] : ['"order"', { order: 9 }];

    for (const user of [owner, admin]) {
      const { data } = await user.client.from(table).select('id').eq('id', ids[key]);
      expect(data).toEqual([{ id: ids[key] }]);
    }
    // Neither a practitioner who is not the author nor another gym's owner reads, adds, changes or removes them.
    for (const user of [practitioner, stranger]) {
      const { data } = await user.client.from(table).select('id').eq('id', ids[key]);
      expect(data).toEqual([]);
      const added = await user.client.from(table).insert(fresh(ids));
      expect(added.error?.code).toBe('42501');
      await user.client.from(table).update(change).eq('id', ids[key]);
      await user.client.from(table).delete().eq('id', ids[key]);
      expect(count()).toBe('1');
    }
    expect(sql(`select ${column} from public.${table} where id = '${ids[key]}'`)).toBe(key === 'set' ? '1' : '0');

    const added = await admin.client.from(table).insert(fresh(ids));
    expect(added.error).toBeNull();
    const removed = await admin.client.from(table).delete().eq('id', ids[key]);
    expect(removed.error).toBeNull();
    expect(count()).toBe('0');
  });
});
