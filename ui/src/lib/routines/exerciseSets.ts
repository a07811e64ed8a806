/** Per-set prescription of an exercise: summary, generation, payload and reconciliation. */

export const SET_TYPES = ["warmup", "working", "dropset", "backoff"] as const;
export type SetType = (typeof SET_TYPES)[number];

export const MAX_REPS_LENGTH = 20;
export const MAX_GENERATED_SETS = 100;

export interface ExerciseSet {
  id: string;
  exerciseId: string;
  setNumber: number;
  reps: string;
  weight: string | null;
  targetRpe: number | null;
  restSeconds: number | null;
  setType: SetType;
  notes: string | null;
}

/** A stored set with its push bookkeeping. */
export interface LocalExerciseSet extends ExerciseSet {
  pendingSync?: number | boolean | null;
  deletedAt?: number | null;
}

/** The summary columns of an exercise, as the sets are generated from them. */
export interface ExerciseSummarySource {
  id: string;
  sets: unknown;
  reps: string | null | undefined;
  weight?: string | null;
  targetRpe?: number | null;
  restSeconds?: number | null;
}

export interface ExerciseSummary {
  sets: number;
  reps: string;
  weight: string | null;
  restSeconds: number | null;
  targetRpe: number | null;
}

export interface ExerciseSetPayload {
  id: string;
  reps: string;
  weight: string | null;
  targetRpe: number | null;
  restSeconds: number | null;
  setType: SetType;
  notes: string | null;
}

export interface ServerExerciseSet {
  id: string;
  exercise_id: string;
  set_number: number;
  reps: string | null;
  target_reps?: number | null;
  target_weight?: string | null;
  target_rpe?: number | null;
  rest_seconds?: number | null;
  set_type?: string | null;
  notes?: string | null;
}

export interface ExerciseSetsDiff {
  upserts: ExerciseSet[];
  deleteIds: string[];
}

export function readSetType(value: unknown): SetType {
  return (SET_TYPES as readonly unknown[]).includes(value) ? (value as SetType) : "working";
}

export function parseTargetReps(reps: string | null | undefined): number {
  const digits = typeof reps === "string" ? /\d{1,9}/.exec(reps) : null;
  return digits ? Number.parseInt(digits[0], 10) : 0;
}

function bySetNumber<S extends { setNumber: number }>(sets: readonly S[]): S[] {
  return [...sets].sort((a, b) => a.setNumber - b.setNumber);
}

function trimmedOrNull(value: string | null | undefined): string | null {
  const trimmed = typeof value === "string" ? value.trim() : "";
  return trimmed === "" ? null : trimmed;
}

function orNull<T>(value: T | null | undefined): T | null {
  return value === undefined ? null : value;
}

function summarySet(sets: readonly ExerciseSet[]): ExerciseSet | undefined {
  const ordered = bySetNumber(sets);
  return ordered.find((s) => s.setType === "working") ?? ordered[0];
}

export function exerciseSummary(sets: readonly ExerciseSet[]): ExerciseSummary {
  const summary = summarySet(sets);
  return {
    sets: sets.length,
    reps: summary ? (summary.reps ?? "").trim() : "",
    weight: summary ? trimmedOrNull(summary.weight) : null,
    restSeconds: summary ? orNull(summary.restSeconds) : null,
    targetRpe: summary ? orNull(summary.targetRpe) : null,
  };
}

function generatedSetCount(value: unknown): number {
  const n = typeof value === "number" ? Math.trunc(value) : Number.NaN;
  if (!Number.isFinite(n)) return 0;
  return Math.min(Math.max(n, 0), MAX_GENERATED_SETS);
}

export function setsFromSummary(exercise: ExerciseSummarySource, newId: () => string): ExerciseSet[] {
  const count = generatedSetCount(exercise.sets);
  const sets: ExerciseSet[] = [];
  for (let i = 1; i <= count; i += 1) {
    sets.push({
      id: newId(),
      exerciseId: exercise.id,
      setNumber: i,
      reps: exercise.reps ?? "",
      weight: trimmedOrNull(exercise.weight),
      targetRpe: orNull(exercise.targetRpe),
      restSeconds: orNull(exercise.restSeconds),
      setType: "working",
      notes: null,
    });
  }
  return sets;
}

export function setsForExercise(
  exercise: ExerciseSummarySource,
  storedSets: readonly ExerciseSet[],
  newId: () => string,
): ExerciseSet[] {
  return storedSets.length > 0 ? bySetNumber(storedSets) : setsFromSummary(exercise, newId);
}

export function exerciseSetsPayload(sets: readonly ExerciseSet[]): ExerciseSetPayload[] {
  return bySetNumber(sets).map((s) => ({
    id: s.id,
    reps: (s.reps ?? "").trim(),
    weight: trimmedOrNull(s.weight),
    targetRpe: orNull(s.targetRpe),
    restSeconds: orNull(s.restSeconds),
    setType: s.setType,
    notes: trimmedOrNull(s.notes),
  }));
}

function serverSetToLocal(row: ServerExerciseSet): ExerciseSet {
  const reps =
    row.reps === null || row.reps === undefined
      ? row.target_reps === null || row.target_reps === undefined
        ? ""
        : String(row.target_reps)
      : row.reps;
  return {
    id: row.id,
    exerciseId: row.exercise_id,
    setNumber: row.set_number,
    reps,
    weight: orNull(row.target_weight),
    targetRpe: orNull(row.target_rpe),
    restSeconds: orNull(row.rest_seconds),
    setType: readSetType(row.set_type),
    notes: orNull(row.notes),
  };
}

const COMPARED_FIELDS = [
  "exerciseId",
  "setNumber",
  "reps",
  "weight",
  "targetRpe",
  "restSeconds",
  "setType",
  "notes",
] as const satisfies readonly (keyof ExerciseSet)[];

function sameSet(a: ExerciseSet, b: ExerciseSet): boolean {
  return COMPARED_FIELDS.every((field) => orNull(a[field]) === orNull(b[field]));
}

function hasLocalChange(set: LocalExerciseSet): boolean {
  const pending = set.pendingSync === true || set.pendingSync === 1;
  const tombstoned = set.deletedAt !== null && set.deletedAt !== undefined;
  return pending || tombstoned;
}

/** Null while a local change of the exercise's sets still waits for its push. */
export function diffExerciseSets(
  localSets: readonly LocalExerciseSet[],
  serverSets: readonly ServerExerciseSet[],
): ExerciseSetsDiff | null {
  if (localSets.some(hasLocalChange)) return null;
  const localById = new Map(localSets.map((s) => [s.id, s]));
  const server = serverSets.map(serverSetToLocal);
  const serverIds = new Set(server.map((s) => s.id));
  return {
    upserts: server.filter((s) => {
      const local = localById.get(s.id);
      return local === undefined || !sameSet(local, s);
    }),
    deleteIds: localSets.filter((s) => !serverIds.has(s.id)).map((s) => s.id),
  };
}
