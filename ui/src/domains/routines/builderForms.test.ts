import { describe, expect, it } from "vitest";
import {
  appendedSet,
  defaultSetForm,
  exerciseFormErrors,
  setFormProblems,
  exerciseToForm,
  formToDraftExercise,
  newExerciseForm,
  type SetForm,
} from "./builderForms";
import type { Exercise } from "./routineModel";

function ids(): () => string {
  let n = 0;
  return () => `id-${++n}`;
}

const legacy: Exercise = {
  id: "e1",
  routineDayId: "d1",
  name: "Squat",
  sets: 2,
  reps: "8",
  weight: "100",
  restSeconds: 120,
  targetRpe: 8,
  youtubeUrl: null,
  notes: null,
  order: 0,
  createdAt: "",
  updatedAt: "",
  exerciseSets: [],
};

describe("exercise forms", () => {
  it("a new exercise starts with three working sets of 12 reps and 60 s rest", () => {
    const form = newExerciseForm(ids());
    expect(form.sets.map((s) => [s.reps, s.restSeconds, s.setType])).toEqual([
      ["12", "60", "working"],
      ["12", "60", "working"],
      ["12", "60", "working"],
    ]);
    expect(new Set(form.sets.map((s) => s.id)).size).toBe(3);
  });

  it("a legacy exercise whose generated sets were not touched is saved without sets, its summary as stored", () => {
    const form = exerciseToForm(legacy, ids());
    expect(form.sets.map((s) => s.targetRpe)).toEqual(["8", "8"]);
    expect(formToDraftExercise(form, 0)).toEqual({
      id: "e1",
      name: "Squat",
      youtubeUrl: null,
      sets: 2,
      reps: "8",
      weight: "100",
      restSeconds: 120,
      targetRpe: 8,
      notes: null,
      order: 0,
    });
    // Only a renamed exercise: still its stored summary, with no set rows.
    const renamed = formToDraftExercise({ ...form, name: "Front squat" }, 0);
    expect(renamed).toMatchObject({ name: "Front squat", sets: 2, targetRpe: 8 });
    expect(renamed.exerciseSets).toBeUndefined();
  });

  it("changing one reps value of a legacy exercise saves all its sets", () => {
    const form = exerciseToForm(legacy, ids());
    form.sets[1] = { ...form.sets[1], reps: "6" };
    const draft = formToDraftExercise(form, 3);
    expect(draft.exerciseSets?.map((s) => [s.setNumber, s.reps, s.weight, s.restSeconds, s.targetRpe])).toEqual([
      [1, "8", "100", 120, 8],
      [2, "6", "100", 120, 8],
    ]);
    expect(draft.order).toBe(3);
  });

  it("converts typed text: blanks become null and only whole numbers count", () => {
    const form = { ...newExerciseForm(ids()), name: " Row ", notes: "  " };
    form.sets = [{ ...defaultSetForm(ids()), reps: " 10 ", weight: " ", targetRpe: "8", restSeconds: "90", setType: "dropset" }];
    expect(formToDraftExercise(form, 0)).toMatchObject({
      name: "Row",
      notes: null,
      sets: 1,
      reps: "10",
      weight: null,
      restSeconds: 90,
      exerciseSets: [{ setNumber: 1, reps: "10", weight: null, targetRpe: 8, restSeconds: 90, setType: "dropset", notes: null }],
    });
  });

  it("adding a set copies the last one as a working set", () => {
    const last: SetForm = { ...defaultSetForm(ids()), reps: "5", weight: "80", setType: "warmup" };
    expect(appendedSet([last], () => "fresh")).toEqual({ ...last, id: "fresh", setType: "working" });
    expect(appendedSet([], () => "fresh")).toEqual(defaultSetForm(() => "fresh"));
  });
});

describe("exerciseFormErrors", () => {
  const valid = { ...newExerciseForm(ids()), name: "Bench" };
  const withSet = (patch: Partial<SetForm>) => ({ ...valid, sets: [{ ...valid.sets[0], ...patch }] });

  it.each([
    ["reps of 21 characters", withSet({ reps: "x".repeat(21) }), { set: 1, field: "reps" }],
    ["empty reps", withSet({ reps: "  " }), { set: 1, field: "reps" }],
    ["an RPE of 0", withSet({ targetRpe: "0" }), { set: 1, field: "targetRpe" }],
    ["an RPE of 11", withSet({ targetRpe: "11" }), { set: 1, field: "targetRpe" }],
    ["a rest of 1.5", withSet({ restSeconds: "1.5" }), { set: 1, field: "restSeconds" }],
    ["a rest of 1e3", withSet({ restSeconds: "1e3" }), { set: 1, field: "restSeconds" }],
    ["a rest above an hour", withSet({ restSeconds: "3601" }), { set: 1, field: "restSeconds" }],
    ["a rest of 20 digits", withSet({ restSeconds: "9".repeat(20) }), { set: 1, field: "restSeconds" }],
    ["an RPE of 1e1", withSet({ targetRpe: "1e1" }), { set: 1, field: "targetRpe" }],
    ["an RPE of 12 on the third set", { ...valid, sets: valid.sets.map((s, i) => (i === 2 ? { ...s, targetRpe: "12" } : s)) }, { set: 3, field: "targetRpe" }],
  ])("%s makes the sets invalid and names the set and field", (_label, form, setField) => {
    expect(exerciseFormErrors(form)).toEqual({ sets: "setsInvalid", setField });
  });

  it("no sets at all makes the sets invalid", () => {
    expect(exerciseFormErrors({ ...valid, sets: [] })).toEqual({ sets: "setsInvalid" });
  });

  it.each([
    ["javascript:alert(1)", { video: "videoInvalid" }],
    ["file:///etc/passwd", { video: "videoInvalid" }],
    ["youtube.com/watch?v=1", { video: "videoInvalid" }],
    ["https://youtu.be/abc", null],
    ["", null],
  ])("a video address %j gives %j", (youtubeUrl, expected) => {
    expect(exerciseFormErrors({ ...valid, youtubeUrl })).toEqual(expected);
  });

  it("accepts 20 characters of reps, RPE 1 to 10 and blank optional fields, and wants a name", () => {
    expect(exerciseFormErrors(withSet({ reps: "x".repeat(20), targetRpe: "10", restSeconds: "" }))).toBeNull();
    expect(exerciseFormErrors(withSet({ targetRpe: " 1 ", weight: "" }))).toBeNull();
    expect(exerciseFormErrors({ ...valid, name: " " })).toEqual({ name: "requiredField" });
  });
});

describe("setFormProblems", () => {
  const set = newExerciseForm(ids()).sets[0];
  it.each([
    [{ reps: "8-10", targetRpe: "", restSeconds: "" }, []],
    [{ reps: "12", targetRpe: "10", restSeconds: "3600" }, []],
    [{ reps: "", targetRpe: "-1", restSeconds: "90" }, ["reps", "targetRpe"]],
    [{ reps: "5", targetRpe: "8", restSeconds: "-30" }, ["restSeconds"]],
    [{ reps: "5", targetRpe: "7.5", restSeconds: "1e3" }, ["targetRpe", "restSeconds"]],
  ])("names the fields of %j that cannot be saved: %j", (patch, problems) => {
    expect(setFormProblems({ ...set, ...patch })).toEqual(problems);
  });
});
