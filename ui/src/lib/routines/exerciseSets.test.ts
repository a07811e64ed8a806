import { describe, expect, it } from "vitest";
import {
  diffExerciseSets,
  exerciseSetsPayload,
  exerciseSummary,
  parseTargetReps,
  readSetType,
  setsForExercise,
  setsFromSummary,
  type ExerciseSet,
  type LocalExerciseSet,
  type ServerExerciseSet,
} from "./exerciseSets";

function set(setNumber: number, patch: Partial<ExerciseSet> = {}): ExerciseSet {
  return {
    id: `s${setNumber}`,
    exerciseId: "e1",
    setNumber,
    reps: "10",
    weight: null,
    targetRpe: null,
    restSeconds: null,
    setType: "working",
    notes: null,
    ...patch,
  };
}

function counter(): () => string {
  let n = 0;
  return () => `new-${++n}`;
}

describe("parseTargetReps", () => {
  it.each([
    ["12", 12],
    ["8-10", 8],
    ["AMRAP", 0],
    ["", 0],
    [" x15 each side", 15],
    ["1234567890", 123456789],
    [null, 0],
  ])("%s gives %s", (reps, expected) => {
    expect(parseTargetReps(reps)).toBe(expected);
  });
});

describe("readSetType", () => {
  it.each([
    ["warmup", "warmup"],
    ["dropset", "dropset"],
    ["backoff", "backoff"],
    ["Warmup", "working"],
    [null, "working"],
    ["amrap", "working"],
  ])("%s reads as %s", (value, expected) => {
    expect(readSetType(value)).toBe(expected);
  });
});

describe("exerciseSummary", () => {
  it.each([
    [
      "the lowest working set describes the exercise",
      [set(1, { setType: "warmup", reps: "15" }), set(3, { reps: "6" }), set(2, { reps: " 8 ", weight: " 100 ", restSeconds: 90, targetRpe: 8 })],
      { sets: 3, reps: "8", weight: "100", restSeconds: 90, targetRpe: 8 },
    ],
    [
      "all warm-ups: the lowest-numbered one",
      [set(2, { setType: "warmup", reps: "12" }), set(1, { setType: "warmup", reps: "15", weight: "  " })],
      { sets: 2, reps: "15", weight: null, restSeconds: null, targetRpe: null },
    ],
    ["no sets", [], { sets: 0, reps: "", weight: null, restSeconds: null, targetRpe: null }],
  ])("%s", (_label, sets, expected) => {
    expect(exerciseSummary(sets)).toEqual(expected);
  });
});

describe("setsFromSummary", () => {
  const exercise = { id: "e1", reps: "8-10", weight: " 60kg ", targetRpe: 7, restSeconds: 120 };

  it.each([
    [3, 3],
    [4.7, 4],
    [250, 100],
    [-2, 0],
    [undefined, 0],
    [Number.NaN, 0],
    ["5", 0],
  ])("a count of %s gives %s sets", (count, expected) => {
    expect(setsFromSummary({ ...exercise, sets: count }, counter())).toHaveLength(expected);
  });

  it("numbers the generated working sets and copies the summary", () => {
    expect(setsFromSummary({ ...exercise, sets: 2 }, counter())).toEqual([
      { id: "new-1", exerciseId: "e1", setNumber: 1, reps: "8-10", weight: "60kg", targetRpe: 7, restSeconds: 120, setType: "working", notes: null },
      { id: "new-2", exerciseId: "e1", setNumber: 2, reps: "8-10", weight: "60kg", targetRpe: 7, restSeconds: 120, setType: "working", notes: null },
    ]);
  });

  it("setsForExercise prefers the stored sets, in set order", () => {
    const stored = [set(2), set(1)];
    expect(setsForExercise({ ...exercise, sets: 5 }, stored, counter()).map((s) => s.id)).toEqual(["s1", "s2"]);
    expect(setsForExercise({ ...exercise, sets: 5 }, [], counter())).toHaveLength(5);
  });
});

describe("exerciseSetsPayload", () => {
  it("orders by set number, trims text and drops the number", () => {
    expect(
      exerciseSetsPayload([
        set(2, { reps: " 6 ", weight: "", notes: "  slow  " }),
        set(1, { reps: "8", weight: " 50 ", setType: "warmup", targetRpe: 6, restSeconds: 60 }),
      ]),
    ).toEqual([
      { id: "s1", reps: "8", weight: "50", targetRpe: 6, restSeconds: 60, setType: "warmup", notes: null },
      { id: "s2", reps: "6", weight: null, targetRpe: null, restSeconds: null, setType: "working", notes: "slow" },
    ]);
  });
});

describe("diffExerciseSets", () => {
  const server = (s: ExerciseSet, patch: Partial<ServerExerciseSet> = {}): ServerExerciseSet => ({
    id: s.id,
    exercise_id: s.exerciseId,
    set_number: s.setNumber,
    reps: s.reps,
    target_reps: parseTargetReps(s.reps),
    target_weight: s.weight,
    target_rpe: s.targetRpe,
    rest_seconds: s.restSeconds,
    set_type: s.setType,
    notes: s.notes,
    ...patch,
  });
  const local: LocalExerciseSet[] = [
    { ...set(1, { weight: "40" }), pendingSync: 0, deletedAt: null },
    { ...set(2), pendingSync: 0, deletedAt: null },
  ];

  it("equal sets give nothing to do", () => {
    expect(diffExerciseSets(local, local.map((s) => server(s)))).toEqual({ upserts: [], deleteIds: [] });
  });

  it("a server set missing an optional column equals a local null", () => {
    const rows = local.map((s) => server(s));
    delete rows[1].notes;
    expect(diffExerciseSets(local, rows)).toEqual({ upserts: [], deleteIds: [] });
  });

  it("upserts new and changed server sets and deletes local sets the server dropped", () => {
    const diff = diffExerciseSets(local, [server(local[0], { target_weight: "45" }), server(set(3), { reps: null, target_reps: 10, set_type: "giant" })]);
    expect(diff).toEqual({
      upserts: [
        { ...set(1), weight: "45" },
        { ...set(3), reps: "10", setType: "working" },
      ],
      deleteIds: ["s2"],
    });
  });

  it.each([
    ["pending", { pendingSync: 1 }],
    ["pending as a flag", { pendingSync: true }],
    ["tombstoned", { deletedAt: 1_700_000_000 }],
  ])("one %s local set gives no result at all", (_label, patch) => {
    const withChange = [local[0], { ...local[1], ...patch }];
    expect(diffExerciseSets(withChange, [])).toBeNull();
  });
});
