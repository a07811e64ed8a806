/** The routine domain's writes to the mirror: local-first creation and deletion, queued edits and template copies. */
import { and, eq, inArray, isNull } from "drizzle-orm";
import { exerciseSets, exercises, routineDays, routines, type LocalDb } from "../../lib/db";
import { exerciseSummary, setsFromSummary, type ExerciseSet } from "../../lib/routines/exerciseSets";
import { storedDayName } from "../../lib/routines/weekdays";
import { isWithinUndoWindow } from "../../sync/push/undoWindow";
import { buildRoutineDaysPayload, changedDaysPayload, renumberedSets, type RoutineDaysPayload, type SentDay } from "./routineDaysPayload";
import {
  NOT_A_TEMPLATE,
  ROUTINE_NOT_FOUND,
  TEMPLATE_NOT_FOUND,
  type Routine,
  type DraftDay,
  type RoutineDraft,
  type RoutineEdit,
  type RoutinePatch,
} from "./routineModel";
import { builderStateFromRoutine, draftFromBuilder } from "./builderDraft";
import { mergeRoutineDays } from "./routineEditMerge";
import { mapRoutine, readRoutineDetail, readRoutineRow, readStoredStructure } from "./routineReads";

export interface RoutineWriteDeps {
  db: LocalDb;
  /** Epoch milliseconds. */
  now: () => number;
  newId: () => string;
  enqueueRpc: (fn: string, args: Record<string, unknown>) => Promise<string>;
  markPendingSync: (table: string, id: string) => Promise<void>;
}

type ExerciseInsert = typeof exercises.$inferInsert;
type SetInsert = typeof exerciseSets.$inferInsert;

function setRow(set: ExerciseSet, pendingSync: boolean): SetInsert {
  return {
    id: set.id,
    exerciseId: set.exerciseId,
    setNumber: set.setNumber,
    reps: set.reps,
    weight: set.weight,
    targetRpe: set.targetRpe,
    restSeconds: set.restSeconds,
    setType: set.setType,
    notes: set.notes,
    pendingSync,
  };
}

/** The client's live active routines in this gym become inactive; a routine from another gym is not this gym's to end. */
async function deactivateClientRoutines(
  deps: RoutineWriteDeps,
  clientId: string,
  gymId: string | null,
  at: Date,
  pendingSync: boolean,
): Promise<void> {
  const inGym = gymId === null ? isNull(routines.gymId) : eq(routines.gymId, gymId);
  const active = await deps.db
    .select({ id: routines.id })
    .from(routines)
    .where(and(eq(routines.clientId, clientId), inGym, eq(routines.isActive, true), isNull(routines.deletedAt)));
  if (active.length === 0) return;
  const ids = active.map((r) => r.id);
  await deps.db
    .update(routines)
    .set(pendingSync ? { isActive: false, updatedAt: at, pendingSync: true } : { isActive: false, updatedAt: at })
    .where(inArray(routines.id, ids));
  if (pendingSync) for (const id of ids) await deps.markPendingSync("routines", id);
}

export async function createRoutine(deps: RoutineWriteDeps, draft: RoutineDraft): Promise<Routine> {
  const id = draft.id ?? deps.newId();
  const at = new Date(deps.now());
  const personalWithClient = !draft.isTemplate && draft.clientId !== null && draft.clientId !== "";
  if (personalWithClient) await deactivateClientRoutines(deps, draft.clientId as string, draft.gymId, at, true);

  await deps.db.insert(routines).values({
    id,
    trainerId: draft.trainerId,
    clientId: draft.isTemplate ? null : draft.clientId || null,
    gymId: draft.gymId,
    name: draft.name,
    isActive: personalWithClient,
    isTemplate: draft.isTemplate,
    createdAsGymAdmin: draft.createdAsGymAdmin,
    createdAt: at,
    updatedAt: at,
    pendingSync: true,
  });
  await deps.markPendingSync("routines", id);

  for (const [dayIndex, day] of draft.days.entries()) {
    const dayId = deps.newId();
    await deps.db.insert(routineDays).values({
      id: dayId,
      routineId: id,
      dayName: storedDayName(day.name, day.weekday),
      weekday: day.weekday,
      order: dayIndex,
      createdAt: at,
      updatedAt: at,
      pendingSync: true,
    });
    await deps.markPendingSync("routine_days", dayId);

    for (const [order, exercise] of day.exercises.entries()) {
      const exerciseId = deps.newId();
      const sets = exercise.exerciseSets
        ? renumberedSets(exercise.exerciseSets, exerciseId, deps.newId)
        : setsFromSummary({ ...exercise, id: exerciseId, targetRpe: exercise.targetRpe ?? null }, deps.newId);
      const summary = exercise.exerciseSets
        ? exerciseSummary(sets)
        : {
            sets: exercise.sets,
            reps: exercise.reps,
            weight: exercise.weight,
            restSeconds: exercise.restSeconds,
            targetRpe: exercise.targetRpe ?? null,
          };
      await deps.db.insert(exercises).values({
        id: exerciseId,
        routineDayId: dayId,
        name: exercise.name,
        youtubeUrl: exercise.youtubeUrl,
        sets: summary.sets,
        reps: summary.reps,
        weight: summary.weight,
        restSeconds: summary.restSeconds,
        targetRpe: summary.targetRpe,
        notes: exercise.notes,
        order,
        createdAt: at,
        updatedAt: at,
        pendingSync: true,
      });
      await deps.markPendingSync("exercises", exerciseId);
      for (const set of sets) {
        await deps.db.insert(exerciseSets).values(setRow(set, true));
        await deps.markPendingSync("exercise_sets", set.id);
      }
    }
  }

  const row = await readRoutineRow(id, deps.db);
  if (!row) throw new Error(ROUTINE_NOT_FOUND);
  return mapRoutine(row);
}

const PATCH_FIELDS = ["name", "clientId", "isTemplate", "createdAsGymAdmin", "trainerId"] as const;

function givenFields(patch: RoutinePatch): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const field of PATCH_FIELDS) if (patch[field] !== undefined) out[field] = patch[field];
  return out;
}

async function replaceStructure(deps: RoutineWriteDeps, routineId: string, payload: RoutineDaysPayload, at: Date): Promise<void> {
  const stored = await readStoredStructure(routineId, deps.db);
  const exerciseIds = stored.exercises.map((e) => e.id);
  if (exerciseIds.length > 0) {
    await deps.db.delete(exerciseSets).where(inArray(exerciseSets.exerciseId, exerciseIds));
    await deps.db.delete(exercises).where(inArray(exercises.id, exerciseIds));
  }
  await deps.db.delete(routineDays).where(eq(routineDays.routineId, routineId));

  for (const day of payload) {
    await deps.db.insert(routineDays).values({
      id: day.id,
      routineId,
      dayName: day.dayName,
      weekday: day.weekday,
      order: day.order,
      createdAt: at,
      updatedAt: at,
    });
    for (const exercise of day.exercises) {
      const row: ExerciseInsert = {
        id: exercise.id,
        routineDayId: day.id,
        name: exercise.name,
        youtubeUrl: exercise.youtubeUrl,
        sets: exercise.sets,
        reps: exercise.reps,
        weight: exercise.weight,
        restSeconds: exercise.restSeconds,
        targetRpe: exercise.targetRpe ?? null,
        notes: exercise.notes,
        order: exercise.order,
        createdAt: at,
        updatedAt: at,
      };
      await deps.db.insert(exercises).values(row);
      for (const [index, set] of (exercise.exerciseSets ?? []).entries()) {
        await deps.db.insert(exerciseSets).values(setRow({ ...set, exerciseId: exercise.id, setNumber: index + 1 }, false));
      }
    }
  }
}

/**
 * Queues the server's edit first: a failure to queue changes nothing local. Returns the rewritten routine.
 * Given `current` (the days as stored here, in the builder's form), the server is sent only what differs from them.
 */
export async function updateRoutine(deps: RoutineWriteDeps, id: string, patch: RoutinePatch, current?: readonly DraftDay[]): Promise<Routine> {
  const row = await readRoutineRow(id, deps.db);
  if (!row) throw new Error(ROUTINE_NOT_FOUND);
  let payload: RoutineDaysPayload | null = null;
  let sent: RoutineDaysPayload | SentDay[] | null = null;
  if (patch.days) {
    const stored = await readStoredStructure(id, deps.db);
    const structure = {
      dayIds: stored.days.map((d) => d.id),
      exerciseDays: new Map(stored.exercises.map((e) => [e.id, e.routineDayId])),
    };
    payload = buildRoutineDaysPayload(patch.days, deps.newId, structure);
    sent = current ? changedDaysPayload(payload, buildRoutineDaysPayload(current, deps.newId, structure)) : payload;
  }
  const fields = givenFields(patch);
  await deps.enqueueRpc("update_routine_with_days", { p_routine_id: id, p_patch: fields, p_days: sent });

  // Stored sets of exercises sent without sets stay; they must survive the local rewrite too.
  const at = new Date(deps.now());
  const kept = payload ? await keptSets(deps, payload) : [];
  await deps.db
    .update(routines)
    .set({ ...(fields as Partial<typeof routines.$inferInsert>), updatedAt: at })
    .where(eq(routines.id, id));
  if (payload) {
    await replaceStructure(deps, id, payload, at);
    for (const set of kept) await deps.db.insert(exerciseSets).values(set);
  }
  const updated = await readRoutineRow(id, deps.db);
  if (!updated) throw new Error(ROUTINE_NOT_FOUND);
  return mapRoutine(updated);
}

/** Writes a builder edit: the routine's changed fields, and its days with only the user's changes over those stored now. */
export async function editRoutine(deps: RoutineWriteDeps, id: string, edit: RoutineEdit): Promise<Routine> {
  const patch: RoutinePatch = { ...edit.fields };
  if (edit.days) {
    const current = draftFromBuilder(builderStateFromRoutine(await readRoutineDetail(id, deps.db), deps.newId)).days;
    patch.days = mergeRoutineDays(edit.days.opened, edit.days.edited, current);
    return updateRoutine(deps, id, patch, current);
  }
  return updateRoutine(deps, id, patch);
}

async function keptSets(deps: RoutineWriteDeps, payload: RoutineDaysPayload): Promise<(typeof exerciseSets.$inferSelect)[]> {
  const ids = payload.flatMap((day) => day.exercises.filter((e) => !e.exerciseSets).map((e) => e.id));
  if (ids.length === 0) return [];
  return deps.db.select().from(exerciseSets).where(inArray(exerciseSets.exerciseId, ids));
}

export interface DeletedRoutine {
  routine: Routine;
  deletedAtMs: number;
  /** Restores the row; false when it is gone or the undo window has passed. */
  restore(): Promise<Routine | null>;
}

export async function deleteRoutine(deps: RoutineWriteDeps, id: string): Promise<DeletedRoutine> {
  const row = await readRoutineRow(id, deps.db);
  if (!row || row.deletedAt) throw new Error(ROUTINE_NOT_FOUND);
  const wasPending = row.pendingSync;
  const deletedAtMs = deps.now();
  const at = new Date(deletedAtMs);
  await deps.db.update(routines).set({ deletedAt: at, updatedAt: at, pendingSync: true }).where(eq(routines.id, id));
  await deps.markPendingSync("routines", id);
  return {
    routine: mapRoutine(row),
    deletedAtMs,
    async restore() {
      const current = await readRoutineRow(id, deps.db);
      if (!current || !isWithinUndoWindow(current.deletedAt, deps.now())) return null;
      await deps.db
        .update(routines)
        .set({ deletedAt: null, updatedAt: new Date(deps.now()), pendingSync: wasPending })
        .where(eq(routines.id, id));
      const restored = await readRoutineRow(id, deps.db);
      return restored ? mapRoutine(restored) : null;
    },
  };
}

export interface AssignmentActor {
  /** The signed-in profile, else null (the template's author is used). */
  authorId: string | null;
  actsAsGymAdmin: boolean;
}

export async function assignTemplateToClient(
  deps: RoutineWriteDeps,
  templateId: string,
  clientId: string,
  actor: AssignmentActor,
): Promise<Routine> {
  let template;
  try {
    template = await readRoutineDetail(templateId, deps.db);
  } catch (error) {
    if (error instanceof Error && error.message === ROUTINE_NOT_FOUND) throw new Error(TEMPLATE_NOT_FOUND);
    throw error;
  }
  if (!template.isTemplate) throw new Error(NOT_A_TEMPLATE);
  const id = deps.newId();
  const at = new Date(deps.now());
  await deps.enqueueRpc("assign_template_to_client", { p_template_id: templateId, p_client_id: clientId, p_new_routine_id: id });

  await deactivateClientRoutines(deps, clientId, template.gymId, at, false);
  await deps.db.insert(routines).values({
    id,
    trainerId: actor.authorId ?? template.trainerId,
    clientId,
    gymId: template.gymId,
    name: template.name,
    progressionType: template.progressionType,
    isActive: true,
    isTemplate: false,
    createdAsGymAdmin: actor.actsAsGymAdmin,
    createdAt: at,
    updatedAt: at,
  });
  for (const day of template.days) {
    const dayId = deps.newId();
    await deps.db.insert(routineDays).values({
      id: dayId,
      routineId: id,
      dayName: day.dayName,
      weekday: day.weekday,
      order: day.order,
      createdAt: at,
      updatedAt: at,
    });
    for (const exercise of day.exercises) {
      const exerciseId = deps.newId();
      await deps.db.insert(exercises).values({
        id: exerciseId,
        routineDayId: dayId,
        name: exercise.name,
        youtubeUrl: exercise.youtubeUrl,
        sets: exercise.sets,
        reps: exercise.reps,
        weight: exercise.weight,
        restSeconds: exercise.restSeconds,
        targetRpe: exercise.targetRpe,
        notes: exercise.notes,
        order: exercise.order,
        createdAt: at,
        updatedAt: at,
      });
      for (const set of exercise.exerciseSets) {
        await deps.db.insert(exerciseSets).values(setRow({ ...set, id: deps.newId(), exerciseId }, false));
      }
    }
  }
  const row = await readRoutineRow(id, deps.db);
  if (!row) throw new Error(ROUTINE_NOT_FOUND);
  return mapRoutine(row);
}
