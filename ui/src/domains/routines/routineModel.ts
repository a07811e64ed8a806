/** The routine store's shapes: routines, their days, exercises and sets, and what the builder hands over. */
import type { ExerciseSet, SetType } from "../../lib/routines/exerciseSets";

export interface Routine {
  id: string;
  trainerId: string;
  clientId: string | null;
  gymId: string | null;
  name: string;
  isActive: boolean;
  isTemplate: boolean;
  createdAsGymAdmin: boolean;
  progressionType: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface RoutineDay {
  id: string;
  routineId: string;
  dayName: string;
  weekday: number | null;
  order: number;
  createdAt: string;
  updatedAt: string;
}

export interface Exercise {
  id: string;
  routineDayId: string;
  name: string;
  sets: number;
  reps: string;
  weight: string | null;
  restSeconds: number | null;
  targetRpe: number | null;
  youtubeUrl: string | null;
  notes: string | null;
  order: number;
  createdAt: string;
  updatedAt: string;
  exerciseSets: ExerciseSet[];
}

export interface RoutineDayWithExercises extends RoutineDay {
  exercises: Exercise[];
}

export interface RoutineWithDays extends Routine {
  days: RoutineDayWithExercises[];
}

export interface DraftSet {
  id: string;
  setNumber: number;
  reps: string;
  weight: string | null;
  targetRpe: number | null;
  restSeconds: number | null;
  setType: SetType;
  notes: string | null;
}

export interface DraftExercise {
  /** The stored exercise id, when the exercise came from storage. */
  id?: string;
  name: string;
  youtubeUrl: string | null;
  sets: number;
  reps: string;
  weight: string | null;
  restSeconds: number | null;
  /** The summary's target effort; an exercise without set rows carries its stored one. */
  targetRpe?: number | null;
  notes: string | null;
  order: number;
  /** Absent when the user did not touch the sets of an exercise that has no set rows. */
  exerciseSets?: DraftSet[];
}

export interface DraftDay {
  /** The stored day id, when the day came from storage. */
  id?: string;
  name: string;
  weekday: number | null;
  exercises: DraftExercise[];
}

export interface RoutineDraft {
  id?: string;
  trainerId: string;
  name: string;
  clientId: string | null;
  gymId: string | null;
  isTemplate: boolean;
  createdAsGymAdmin: boolean;
  days: DraftDay[];
}

export type RoutinePatch = Partial<Omit<RoutineDraft, "id">>;

/** What an edit in the builder changed: the routine's own fields, and its days as opened and as left. */
export interface RoutineEdit {
  fields: Pick<RoutinePatch, "name" | "clientId" | "isTemplate">;
  /** Absent when no day, exercise or set changed. */
  days?: { opened: DraftDay[]; edited: DraftDay[] };
}

export const ROUTINE_NOT_FOUND = "Routine not found";
export const TEMPLATE_NOT_FOUND = "Template not found";
export const NOT_A_TEMPLATE = "Routine is not a template";
