/** A builder edit applied onto a routine's days as the mirror holds them now: each day, exercise and set keeps what the user did not change. */
import { changedFields, mergeRows, sameFormValue, withChanges } from "../../lib/forms/formChanges";
import type { DraftDay, DraftExercise, DraftSet } from "./routineModel";

function mergeSet(opened: DraftSet, edited: DraftSet, current: DraftSet): DraftSet {
  return withChanges(current, changedFields(opened, edited));
}

/** An exercise's sets: none given means untouched rows of an exercise without set rows, which stay as stored. */
function mergeSets(opened?: DraftSet[], edited?: DraftSet[], current?: DraftSet[]): DraftSet[] | undefined {
  if (!edited) return current;
  if (!opened || !current) return edited;
  if (sameFormValue(opened, edited)) return current;
  return mergeRows(opened, edited, current, (set) => set.id, mergeSet);
}

function mergeExercise(opened: DraftExercise, edited: DraftExercise, current: DraftExercise): DraftExercise {
  const { exerciseSets: openedSets, ...openedFields } = opened;
  const { exerciseSets: editedSets, ...editedFields } = edited;
  const { exerciseSets: currentSets, ...currentFields } = current;
  const merged: DraftExercise = withChanges(currentFields, changedFields(openedFields, editedFields));
  const sets = mergeSets(openedSets, editedSets, currentSets);
  return sets ? { ...merged, exerciseSets: sets } : merged;
}

function mergeDay(opened: DraftDay, edited: DraftDay, current: DraftDay): DraftDay {
  const own = (day: DraftDay) => ({ name: day.name, weekday: day.weekday });
  return {
    ...withChanges(current, changedFields(own(opened), own(edited))),
    exercises: mergeRows(opened.exercises, edited.exercises, current.exercises, (exercise) => exercise.id, mergeExercise),
  };
}

/** The days to write: the user's changes (from `opened` to `edited`) over `current`, the days stored now. */
export function mergeRoutineDays(opened: readonly DraftDay[], edited: readonly DraftDay[], current: readonly DraftDay[]): DraftDay[] {
  const stored = current.map((day) => ({ ...day, exercises: day.exercises.filter((exercise) => exercise.id !== undefined) }));
  return mergeRows(opened, edited, stored, (day) => day.id, mergeDay);
}
