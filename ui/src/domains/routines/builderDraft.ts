/** The builder's working copy of a routine: its fields, its days and each day's exercise forms, and the draft built from them. */
import { randomUuid } from "../../lib/db/identifiers";
import { blankWeekdayAlias, nextDefaultWeekday, parseRoutineDay } from "../../lib/routines/weekdays";
import { exerciseToForm, formToDraftExercise, newExerciseForm, type ExerciseForm } from "./builderForms";
import { changedFields, hasChanges, sameFormValue } from "../../lib/forms/formChanges";
import type { RoutineDraft, RoutineEdit, RoutineWithDays } from "./routineModel";

export interface BuilderDay {
  /** The stored day id, when the day came from storage. */
  id?: string;
  name: string;
  weekday: number | null;
}

export interface BuilderState {
  id?: string;
  trainerId: string;
  name: string;
  clientId: string | null;
  gymId: string | null;
  isTemplate: boolean;
  createdAsGymAdmin: boolean;
  days: BuilderDay[];
  /** Exercise forms per day, at the same index as `days`. */
  forms: ExerciseForm[][];
}

export function newBuilderState(
  input: { trainerId: string; gymId: string; isTemplate: boolean; createdAsGymAdmin: boolean },
  newId: () => string = randomUuid,
): BuilderState {
  return {
    ...input,
    name: "",
    clientId: null,
    days: [{ name: "", weekday: nextDefaultWeekday(null) }],
    forms: [[newExerciseForm(newId)]],
  };
}

export function builderStateFromRoutine(routine: RoutineWithDays, newId: () => string = randomUuid): BuilderState {
  const ordered = [...routine.days].sort((a, b) => a.order - b.order);
  return {
    id: routine.id,
    trainerId: routine.trainerId,
    name: routine.name,
    clientId: routine.clientId,
    gymId: routine.gymId,
    isTemplate: routine.isTemplate,
    createdAsGymAdmin: routine.createdAsGymAdmin,
    days: ordered.map((day) => ({ id: day.id, name: blankWeekdayAlias(day.dayName), weekday: parseRoutineDay(day).weekday })),
    forms: ordered.map((day) => {
      const exercises = [...day.exercises].sort((a, b) => a.order - b.order);
      return exercises.length > 0 ? exercises.map((e) => exerciseToForm(e, newId)) : [newExerciseForm(newId)];
    }),
  };
}

export function draftFromBuilder(state: BuilderState): RoutineDraft {
  return {
    ...(state.id ? { id: state.id } : {}),
    trainerId: state.trainerId,
    name: state.name.trim(),
    clientId: state.isTemplate ? null : state.clientId,
    gymId: state.gymId,
    isTemplate: state.isTemplate,
    createdAsGymAdmin: state.createdAsGymAdmin,
    days: state.days.map((day, index) => ({
      ...(day.id ? { id: day.id } : {}),
      name: day.name.trim(),
      weekday: day.weekday,
      exercises: (state.forms[index] ?? []).map((form, order) => formToDraftExercise(form, order)),
    })),
  };
}

/** Whether two builder states would save differently (ids of untouched forms aside). */
export function sameBuilderContent(a: BuilderState, b: BuilderState): boolean {
  const content = (s: BuilderState) =>
    JSON.stringify({
      name: s.name,
      clientId: s.isTemplate ? null : s.clientId,
      isTemplate: s.isTemplate,
      days: s.days,
      forms: s.forms.map((day) =>
        day.map((f) => ({ ...f, sets: f.sets.map((set) => [set.reps, set.weight, set.targetRpe, set.restSeconds, set.setType, set.notes]) })),
      ),
    });
  return content(a) === content(b);
}

/** What the builder's save writes to a stored routine, judged against the draft it opened with; null when nothing changed. */
export function routineEditOf(opened: RoutineDraft, edited: RoutineDraft): RoutineEdit | null {
  const own = (draft: RoutineDraft) => ({ name: draft.name, clientId: draft.clientId, isTemplate: draft.isTemplate });
  const fields = changedFields(own(opened), own(edited));
  const daysChanged = !sameFormValue(opened.days, edited.days);
  if (!hasChanges(fields) && !daysChanged) return null;
  return daysChanged ? { fields, days: { opened: opened.days, edited: edited.days } } : { fields };
}
