/** Routine trees from the pull: routines, days, exercises and their sets, with their prunes. */
import { getDatabase } from "../../lib/db";
import {
  diffExerciseSets,
  type LocalExerciseSet,
  type ServerExerciseSet,
} from "../../lib/routines/exerciseSets";
import { assertCurrent, type PullContext } from "./pullContext";
import { writePulledRows, writePulledRowsTaking } from "./pulledRows";
import type { ServerRecord } from "./rowWriter";
import type { RoutinePiece } from "./routinePieces";
import { heldRows } from "../queue/queuedCallHolds";
import { exerciseSetWriter, exerciseWriter, routineDayWriter, routineWriter } from "./pullTables";

const NO_LOCAL_CHANGE = "pending_sync IS NOT 1 AND deleted_at IS NULL";
const IN_JSON = "IN (SELECT value FROM json_each(?))";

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
  sets: readonly ServerRecord[];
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

function groupBy(rows: readonly ServerRecord[], column: string): Map<string, ServerRecord[]> {
  const groups = new Map<string, ServerRecord[]>();
  for (const row of rows) {
    const key = String(row[column]);
    const group = groups.get(key);
    if (group) group.push(row);
    else groups.set(key, [row]);
  }
  return groups;
}

/**
 * Brings the sets of freshly written exercises in line with the server's, unless one set is changed
 * locally; answers the exercises whose sets were left alone for that.
 */
export async function reconcileExerciseSets(
  ctx: PullContext,
  written: readonly WrittenExercise[],
  pruneAllowed: boolean,
): Promise<Set<string>> {
  const leftAlone = new Set<string>();
  if (written.length === 0) return leftAlone;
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
  // All exercises' changes go out together: one statement per exercise would cost a commit each.
  const deleteIds: string[] = [];
  const rows: ServerRecord[] = [];
  for (const exercise of written) {
    const diff = diffExerciseSets(byExercise.get(exercise.id) ?? [], exercise.sets as unknown as ServerExerciseSet[]);
    if (!diff) {
      leftAlone.add(exercise.id);
      continue;
    }
    if (pruneAllowed) deleteIds.push(...diff.deleteIds);
    for (const s of diff.upserts) {
      rows.push({
        id: s.id,
        exercise_id: s.exerciseId,
        set_number: s.setNumber,
        reps: s.reps,
        target_weight: s.weight,
        target_rpe: s.targetRpe,
        rest_seconds: s.restSeconds,
        set_type: s.setType,
        notes: s.notes,
      });
    }
  }
  if (deleteIds.length > 0) {
    assertCurrent(ctx);
    await db.execute(`DELETE FROM exercise_sets WHERE id ${IN_JSON} AND ${NO_LOCAL_CHANGE}`, [JSON.stringify(deleteIds)]);
  }
  if (rows.length > 0) await writePulledRows(exerciseSetWriter, rows, ctx.write);
  return leftAlone;
}

/** "parent child" pairs: a child the server lists under another parent still goes from this one. */
function pairs(rows: readonly ServerRecord[], parentColumn: string): string {
  return JSON.stringify(rows.map((row) => `${String(row[parentColumn])} ${String(row.id)}`));
}

/**
 * Complete routine trees by the row rule: a routine or day changed locally (or held by a queued call)
 * keeps everything under it. Each level is written for all routines of the piece at once. Answers the
 * routines whose whole tree the mirror now holds as the server sent it.
 */
export async function writeRoutinePiece(ctx: PullContext, piece: RoutinePiece, pruneAllowed: boolean): Promise<Set<string>> {
  const routines = await writePulledRowsTaking(routineWriter, piece.routines, ctx.write);
  const whole = new Set(routines);
  const days = piece.days.filter((day) => routines.has(String(day.routine_id)));
  const takenDays = await writePulledRowsTaking(routineDayWriter, days, ctx.write);
  const routineOfDay = new Map(days.map((day) => [String(day.id), String(day.routine_id)]));
  for (const day of days) if (!takenDays.has(String(day.id))) whole.delete(String(day.routine_id));
  const exercises = piece.exercises.filter((exercise) => takenDays.has(String(exercise.routine_day_id)));
  const takenExercises = await writePulledRowsTaking(exerciseWriter, exercises, ctx.write);
  const routineOfExercise = new Map(exercises.map((e) => [String(e.id), routineOfDay.get(String(e.routine_day_id)) ?? ""]));
  for (const exercise of exercises) if (!takenExercises.has(String(exercise.id))) whole.delete(routineOfExercise.get(String(exercise.id))!);
  if (pruneAllowed && takenDays.size > 0) {
    await deleteExercisesWhere(ctx, `routine_day_id ${IN_JSON} AND routine_day_id || ' ' || id NOT ${IN_JSON}`, [
      JSON.stringify([...takenDays]),
      pairs(exercises, "routine_day_id"),
    ]);
  }
  const setsByExercise = groupBy(piece.sets, "exercise_id");
  const setsLeftAlone = await reconcileExerciseSets(
    ctx,
    [...takenExercises].map((id) => ({ id, sets: setsByExercise.get(id) ?? [] })),
    pruneAllowed,
  );
  for (const id of setsLeftAlone) whole.delete(routineOfExercise.get(id)!);
  if (pruneAllowed && routines.size > 0) {
    // Every server day counts here, also one kept back by a local change.
    await deleteDaysWhere(ctx, `routine_id ${IN_JSON} AND routine_id || ' ' || id NOT ${IN_JSON}`, [
      JSON.stringify([...routines]),
      pairs(days, "routine_id"),
    ]);
  }
  return whole;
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
