/** Routine trees from the pull: routine, days, exercises and their sets, with their prunes. */
import { getDatabase } from "../../lib/db";
import {
  diffExerciseSets,
  type LocalExerciseSet,
  type ServerExerciseSet,
} from "../../lib/routines/exerciseSets";
import { assertCurrent, type PullContext } from "./pullContext";
import { writePulledRow, writePulledRows, type ServerRecord } from "./pulledRows";
import { heldRows } from "../queue/queuedCallHolds";
import { exerciseSetWriter, exerciseWriter, routineDayWriter, routineWriter } from "./pullTables";

const NO_LOCAL_CHANGE = "pending_sync IS NOT 1 AND deleted_at IS NULL";
const IN_JSON = "IN (SELECT value FROM json_each(?))";

function children(row: ServerRecord, key: string): ServerRecord[] {
  const value = row[key];
  return Array.isArray(value) ? (value as ServerRecord[]) : [];
}

function ids(rows: readonly ServerRecord[]): string[] {
  return rows.map((r) => r.id).filter((id): id is string => typeof id === "string");
}

async function deleteReturningIds(sql: string, values: readonly unknown[]): Promise<string[]> {
  const db = await getDatabase();
  const rows = await db.select<{ id: string }>(`${sql} RETURNING id`, values);
  return rows.map((r) => r.id);
}

/**
 * Removes exercises (by the given condition) with their sets. The parent goes first, in one
 * conditional statement, so an exercise edited meanwhile keeps all its sets.
 */
async function deleteExercisesWhere(ctx: PullContext, condition: string, values: readonly unknown[]): Promise<void> {
  assertCurrent(ctx);
  const gone = await deleteReturningIds(`DELETE FROM exercises WHERE ${condition} AND ${NO_LOCAL_CHANGE}`, values);
  if (gone.length === 0) return;
  const db = await getDatabase();
  await db.execute(`DELETE FROM exercise_sets WHERE exercise_id ${IN_JSON} AND ${NO_LOCAL_CHANGE}`, [JSON.stringify(gone)]);
}

async function deleteDaysWhere(ctx: PullContext, condition: string, values: readonly unknown[]): Promise<void> {
  assertCurrent(ctx);
  const gone = await deleteReturningIds(`DELETE FROM routine_days WHERE ${condition} AND ${NO_LOCAL_CHANGE}`, values);
  if (gone.length === 0) return;
  await deleteExercisesWhere(ctx, `routine_day_id ${IN_JSON}`, [JSON.stringify(gone)]);
}

interface WrittenExercise {
  id: string;
  sets: ServerRecord[];
}

function localSetOf(row: Record<string, unknown>): LocalExerciseSet {
  return {
    id: String(row.id),
    exerciseId: String(row.exercise_id),
    setNumber: Number(row.set_number),
    reps: String(row.reps ?? ""),
    weight: (row.target_weight as string | null) ?? null,
    targetRpe: (row.target_rpe as number | null) ?? null,
    restSeconds: (row.rest_seconds as number | null) ?? null,
    setType: row.set_type as LocalExerciseSet["setType"],
    notes: (row.notes as string | null) ?? null,
    pendingSync: row.pending_sync as number,
    deletedAt: (row.deleted_at as number | null) ?? null,
  };
}

/** Brings the sets of freshly written exercises in line with the server's, unless one set is changed locally. */
export async function reconcileExerciseSets(
  ctx: PullContext,
  written: readonly WrittenExercise[],
  pruneAllowed: boolean,
): Promise<void> {
  if (written.length === 0) return;
  const db = await getDatabase();
  const stored = await db.select(`SELECT * FROM exercise_sets WHERE exercise_id ${IN_JSON}`, [
    JSON.stringify(written.map((e) => e.id)),
  ]);
  const byExercise = new Map<string, LocalExerciseSet[]>();
  for (const row of stored) {
    const set = localSetOf(row);
    const list = byExercise.get(set.exerciseId);
    if (list) list.push(set);
    else byExercise.set(set.exerciseId, [set]);
  }
  for (const exercise of written) {
    const diff = diffExerciseSets(byExercise.get(exercise.id) ?? [], exercise.sets as unknown as ServerExerciseSet[]);
    if (!diff) continue;
    if (pruneAllowed && diff.deleteIds.length > 0) {
      assertCurrent(ctx);
      await db.execute(`DELETE FROM exercise_sets WHERE id ${IN_JSON} AND ${NO_LOCAL_CHANGE}`, [
        JSON.stringify(diff.deleteIds),
      ]);
    }
    const rows = diff.upserts.map((s) => ({
      id: s.id,
      exercise_id: s.exerciseId,
      set_number: s.setNumber,
      reps: s.reps,
      target_weight: s.weight,
      target_rpe: s.targetRpe,
      rest_seconds: s.restSeconds,
      set_type: s.setType,
      notes: s.notes,
    }));
    if (rows.length > 0) await writePulledRows(exerciseSetWriter, rows, ctx.write);
  }
}

/** One routine tree by the row rule: a routine or day changed locally keeps everything under it. */
export async function upsertRoutine(ctx: PullContext, routine: ServerRecord, pruneAllowed: boolean): Promise<void> {
  if (!(await writePulledRow(routineWriter, routine, ctx.write))) return;
  const serverDays = children(routine, "routine_days");
  const written: WrittenExercise[] = [];
  for (const day of serverDays) {
    if (!(await writePulledRow(routineDayWriter, day, ctx.write))) continue;
    const serverExercises = children(day, "exercises");
    for (const exercise of serverExercises) {
      const took = await writePulledRow(exerciseWriter, exercise, ctx.write);
      if (took && typeof exercise.id === "string" && Array.isArray(exercise.exercise_sets)) {
        written.push({ id: exercise.id, sets: exercise.exercise_sets as ServerRecord[] });
      }
    }
    if (pruneAllowed) {
      await deleteExercisesWhere(ctx, `routine_day_id = ? AND id NOT ${IN_JSON}`, [
        day.id,
        JSON.stringify(ids(serverExercises)),
      ]);
    }
  }
  await reconcileExerciseSets(ctx, written, pruneAllowed);
  if (pruneAllowed) {
    await deleteDaysWhere(ctx, `routine_id = ? AND id NOT ${IN_JSON}`, [routine.id, JSON.stringify(ids(serverDays))]);
  }
}

/** Removes the gym's routines the server no longer has, with their unchanged days, exercises and sets. */
export async function pruneRoutines(ctx: PullContext, gymId: string, serverIds: readonly string[]): Promise<void> {
  assertCurrent(ctx);
  // A copy queued for the server is not there yet.
  const held = heldRows("routines");
  if (held.all) return;
  const gone = await deleteReturningIds(
    `DELETE FROM routines WHERE gym_id = ? AND id NOT ${IN_JSON} AND ${NO_LOCAL_CHANGE}`,
    [gymId, JSON.stringify([...serverIds, ...held.ids])],
  );
  if (gone.length === 0) return;
  await deleteDaysWhere(ctx, `routine_id ${IN_JSON}`, [JSON.stringify(gone)]);
}
