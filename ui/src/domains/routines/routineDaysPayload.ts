/** The `p_days` argument of update_routine_with_days, built from the builder's days and the stored structure. */
import { storedDayName } from "../../lib/routines/weekdays";
import {
  exerciseSetsPayload,
  exerciseSummary,
  setsFromSummary,
  type ExerciseSet,
  type ExerciseSetPayload,
} from "../../lib/routines/exerciseSets";
import type { DraftDay, DraftSet } from "./routineModel";

export interface ExercisePayload {
  id: string;
  name: string;
  youtubeUrl: string | null;
  sets: number;
  reps: string;
  weight: string | null;
  restSeconds: number | null;
  notes: string | null;
  order: number;
  targetRpe?: number | null;
  exerciseSets?: ExerciseSetPayload[];
}

export interface DayPayload {
  id: string;
  order: number;
  dayName: string;
  weekday: number | null;
  exercises: ExercisePayload[];
}

export type RoutineDaysPayload = DayPayload[];

export interface StoredStructure {
  /** Ids of the stored days, in `order`. */
  dayIds: readonly string[];
  /** Stored exercise id → its stored day id. */
  exerciseDays: ReadonlyMap<string, string>;
}

/** Numbers the sets 1, 2, … in list order under fresh ids. */
export function renumberedSets(sets: readonly DraftSet[] | readonly ExerciseSet[], exerciseId: string, newId: () => string): ExerciseSet[] {
  return sets.map((s, index) => ({
    id: newId(),
    exerciseId,
    setNumber: index + 1,
    reps: s.reps,
    weight: s.weight,
    targetRpe: s.targetRpe,
    restSeconds: s.restSeconds,
    setType: s.setType,
    notes: s.notes,
  }));
}

/** Numbers the sets 1, 2, … in list order, each under its own id while that is free, else a fresh one. */
function numberedSets(sets: readonly DraftSet[], exerciseId: string, newId: () => string, used: Set<string>): ExerciseSet[] {
  return sets.map((s, index) => {
    const id = s.id && !used.has(s.id) ? s.id : newId();
    used.add(id);
    return { id, exerciseId, setNumber: index + 1, reps: s.reps, weight: s.weight, targetRpe: s.targetRpe, restSeconds: s.restSeconds, setType: s.setType, notes: s.notes };
  });
}

/**
 * Days that carry their stored id keep it; when none does, the stored days are reused in order. Sets keep
 * their ids, so that another device's edit of one set can be told from this one's.
 */
export function buildRoutineDaysPayload(
  days: readonly DraftDay[],
  newId: () => string,
  stored: StoredStructure,
): RoutineDaysPayload {
  const used = new Set<string>();
  const usedSets = new Set<string>();
  const storedDays = new Set(stored.dayIds);
  const byId = days.some((day) => day.id !== undefined);
  const usedDays = new Set<string>();
  return days.map((day, dayIndex) => {
    const own = day.id !== undefined && storedDays.has(day.id) && !usedDays.has(day.id) ? day.id : undefined;
    const dayId = own ?? (byId ? newId() : (stored.dayIds[dayIndex] ?? newId()));
    usedDays.add(dayId);
    const exercises = day.exercises.map((exercise, order): ExercisePayload => {
      const keeps =
        exercise.id !== undefined && stored.exerciseDays.get(exercise.id) === dayId && !used.has(exercise.id);
      const id = keeps ? (exercise.id as string) : newId();
      used.add(id);
      const base = {
        id,
        name: exercise.name,
        youtubeUrl: exercise.youtubeUrl,
        notes: exercise.notes,
        order,
      };
      let sets: ExerciseSet[] | null = exercise.exerciseSets ? numberedSets(exercise.exerciseSets, id, newId, usedSets) : null;
      if (!sets && !keeps) sets = setsFromSummary({ ...exercise, id, targetRpe: exercise.targetRpe ?? null }, newId);
      if (!sets) {
        // Kept without set rows: every summary column goes back as stored, the target effort included.
        return {
          ...base,
          sets: exercise.sets,
          reps: exercise.reps,
          weight: exercise.weight,
          restSeconds: exercise.restSeconds,
          targetRpe: exercise.targetRpe ?? null,
        };
      }
      const summary = exerciseSummary(sets);
      return {
        ...base,
        sets: summary.sets,
        reps: summary.reps,
        weight: summary.weight,
        restSeconds: summary.restSeconds,
        targetRpe: summary.targetRpe,
        exerciseSets: exerciseSetsPayload(sets),
      };
    });
    return { id: dayId, order: dayIndex, dayName: storedDayName(day.name, day.weekday), weekday: day.weekday, exercises };
  });
}

type Sent<T, K extends keyof T> = Pick<T, K> & Partial<Omit<T, K>>;
export type SentSet = Sent<ExerciseSetPayload, "id">;
export type SentExercise = Sent<Omit<ExercisePayload, "exerciseSets">, "id" | "order"> & { exerciseSets?: SentSet[] };
export type SentDay = Sent<Omit<DayPayload, "exercises">, "id" | "order"> & { exercises: SentExercise[] };

// The exercise's summary follows from its sets: they change together.
const SUMMARY = ["sets", "reps", "weight", "restSeconds", "targetRpe"] as const;
const EXERCISE_FIELDS = ["name", "youtubeUrl", "notes"] as const;

const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

function changedSet(set: ExerciseSetPayload, stored: ExerciseSetPayload | undefined): SentSet {
  if (!stored) return set;
  const sent: SentSet = { id: set.id };
  for (const key of Object.keys(set) as (keyof ExerciseSetPayload)[]) {
    if (!same(set[key], stored[key])) Object.assign(sent, { [key]: set[key] });
  }
  return sent;
}

function changedExercise(exercise: ExercisePayload, stored: ExercisePayload | undefined): SentExercise {
  if (!stored) return exercise;
  const sent: SentExercise = { id: exercise.id, order: exercise.order };
  for (const key of EXERCISE_FIELDS) if (!same(exercise[key], stored[key])) Object.assign(sent, { [key]: exercise[key] });
  const setsSame = same(exercise.exerciseSets, stored.exerciseSets) && SUMMARY.every((key) => same(exercise[key], stored[key]));
  if (setsSame) return sent;
  for (const key of SUMMARY) Object.assign(sent, { [key]: exercise[key] ?? null });
  if (exercise.exerciseSets) {
    const storedSets = new Map((stored.exerciseSets ?? []).map((set) => [set.id, set]));
    sent.exerciseSets = exercise.exerciseSets.map((set) => changedSet(set, storedSets.get(set.id)));
  }
  return sent;
}

/**
 * What the server is sent of `days`: each stored day, exercise and set by its id and place, with only the
 * fields that differ from `stored` (the payload of the tree as stored here); the server keeps the others.
 */
export function changedDaysPayload(days: RoutineDaysPayload, stored: RoutineDaysPayload): SentDay[] {
  const storedDays = new Map(stored.map((day) => [day.id, day]));
  return days.map((day) => {
    const was = storedDays.get(day.id);
    const storedExercises = new Map((was?.exercises ?? []).map((exercise) => [exercise.id, exercise]));
    const { exercises, ...own } = day;
    const head: Omit<SentDay, "exercises"> = was && was.dayName === day.dayName && was.weekday === day.weekday ? { id: day.id, order: day.order } : own;
    return { ...head, exercises: exercises.map((exercise) => changedExercise(exercise, storedExercises.get(exercise.id))) };
  });
}
