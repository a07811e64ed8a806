/** The builder's text forms of sets and exercises, their conversions to the draft, and the checks before a save. */
import { randomUuid } from "../../lib/db/identifiers";
import { readWholeNumber } from "../../lib/wholeNumber";
import {
  MAX_REPS_LENGTH,
  exerciseSummary,
  setsForExercise,
  type ExerciseSet,
  type ExerciseSummary,
  type SetType,
} from "../../lib/routines/exerciseSets";
import type { DraftExercise, DraftSet, Exercise } from "./routineModel";
import { isAcceptableVideoField, safeVideoUrl } from "./videoLink";

export interface SetForm {
  id: string;
  reps: string;
  weight: string;
  targetRpe: string;
  restSeconds: string;
  setType: SetType;
  notes: string;
}

export interface ExerciseForm {
  name: string;
  youtubeUrl: string;
  notes: string;
  sets: SetForm[];
  /** The signature of sets generated from a summary, while the exercise has no set rows. */
  placeholder: string | null;
  /** The stored summary columns of an exercise without set rows, saved as they are while its sets stay untouched. */
  storedSummary?: ExerciseSummary;
  storedId?: string;
}

export function defaultSetForm(newId: () => string = randomUuid): SetForm {
  return { id: newId(), reps: "12", weight: "", targetRpe: "", restSeconds: "60", setType: "working", notes: "" };
}

export function newExerciseForm(newId: () => string = randomUuid): ExerciseForm {
  return { name: "", youtubeUrl: "", notes: "", sets: [0, 1, 2].map(() => defaultSetForm(newId)), placeholder: null };
}

export function setsSignature(sets: readonly SetForm[]): string {
  return JSON.stringify(sets.map((s) => [s.reps, s.weight, s.targetRpe, s.restSeconds, s.setType, s.notes]));
}

const DIGITS = /^\d+$/;

function wholeOrNull(text: string): number | null {
  const trimmed = text.trim();
  return DIGITS.test(trimmed) ? Number.parseInt(trimmed, 10) : null;
}

function textOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}

export function setFormsToSets(forms: readonly SetForm[], exerciseId = ""): ExerciseSet[] {
  return forms.map((form, index) => ({
    id: form.id,
    exerciseId,
    setNumber: index + 1,
    reps: form.reps.trim(),
    weight: textOrNull(form.weight),
    targetRpe: wholeOrNull(form.targetRpe),
    restSeconds: wholeOrNull(form.restSeconds),
    setType: form.setType,
    notes: textOrNull(form.notes),
  }));
}

export function setsToForms(sets: readonly ExerciseSet[]): SetForm[] {
  return [...sets]
    .sort((a, b) => a.setNumber - b.setNumber)
    .map((s) => ({
      id: s.id,
      reps: s.reps,
      weight: s.weight ?? "",
      targetRpe: s.targetRpe === null ? "" : String(s.targetRpe),
      restSeconds: s.restSeconds === null ? "" : String(s.restSeconds),
      setType: s.setType,
      notes: s.notes ?? "",
    }));
}

export function exerciseToForm(exercise: Exercise, newId: () => string = randomUuid): ExerciseForm {
  const sets = setsToForms(setsForExercise(exercise, exercise.exerciseSets, newId));
  const form: ExerciseForm = {
    name: exercise.name,
    youtubeUrl: exercise.youtubeUrl ?? "",
    notes: exercise.notes ?? "",
    sets,
    placeholder: exercise.exerciseSets.length === 0 ? setsSignature(sets) : null,
    storedId: exercise.id,
  };
  if (exercise.exerciseSets.length === 0) {
    const { sets: count, reps, weight, restSeconds, targetRpe } = exercise;
    form.storedSummary = { sets: count, reps, weight, restSeconds, targetRpe };
  }
  return form;
}

export function formToDraftExercise(form: ExerciseForm, order: number): DraftExercise {
  const sets = setFormsToSets(form.sets);
  const untouchedLegacy = form.placeholder !== null && setsSignature(form.sets) === form.placeholder;
  const summary = (untouchedLegacy && form.storedSummary) || exerciseSummary(sets);
  const draft: DraftExercise = {
    name: form.name.trim(),
    youtubeUrl: safeVideoUrl(form.youtubeUrl),
    sets: summary.sets,
    reps: summary.reps,
    weight: summary.weight,
    restSeconds: summary.restSeconds,
    targetRpe: summary.targetRpe,
    notes: textOrNull(form.notes),
    order,
  };
  if (form.storedId !== undefined) draft.id = form.storedId;
  if (!untouchedLegacy) draft.exerciseSets = sets.map(({ exerciseId: _unused, ...rest }): DraftSet => rest);
  return draft;
}

export const TARGET_RPE_RANGE = { min: 1, max: 10 } as const;
/** An hour is the longest rest a plan prescribes between two sets. */
export const REST_SECONDS_RANGE = { min: 0, max: 3600 } as const;

export type SetField = "reps" | "targetRpe" | "restSeconds";

/** The fields of one set that cannot be saved as typed. */
export function setFormProblems(form: SetForm): SetField[] {
  const problems: SetField[] = [];
  const reps = form.reps.trim();
  if (reps.length < 1 || reps.length > MAX_REPS_LENGTH) problems.push("reps");
  if (!readWholeNumber(form.targetRpe, TARGET_RPE_RANGE, true).ok) problems.push("targetRpe");
  if (!readWholeNumber(form.restSeconds, REST_SECONDS_RANGE, true).ok) problems.push("restSeconds");
  return problems;
}

export function isValidSetForm(form: SetForm): boolean {
  return setFormProblems(form).length === 0;
}

/** The first field of a set form that cannot be saved, or null. */
export function invalidSetField(form: SetForm): SetField | null {
  return setFormProblems(form)[0] ?? null;
}

export interface ExerciseErrors {
  name?: "requiredField";
  sets?: "setsInvalid";
  /** The first wrong field, so the message can name it; set counts from 1. */
  setField?: { set: number; field: SetField };
  video?: "videoInvalid";
}

/** What is wrong with one exercise form, or null when it can be saved. */
export function exerciseFormErrors(form: ExerciseForm): ExerciseErrors | null {
  const errors: ExerciseErrors = {};
  if (form.sets.length === 0) errors.sets = "setsInvalid";
  for (const [at, set] of form.sets.entries()) {
    const field = invalidSetField(set);
    if (field) {
      errors.sets = "setsInvalid";
      errors.setField = { set: at + 1, field };
      break;
    }
  }
  if (form.name.trim() === "") errors.name = "requiredField";
  if (!isAcceptableVideoField(form.youtubeUrl)) errors.video = "videoInvalid";
  return Object.keys(errors).length === 0 ? null : errors;
}

/** A copy of the last set with a new id as a working set, or a default set. */
export function appendedSet(sets: readonly SetForm[], newId: () => string = randomUuid): SetForm {
  const last = sets[sets.length - 1];
  return last ? { ...last, id: newId(), setType: "working" } : defaultSetForm(newId);
}
