import { describe, expect, it } from "vitest";
import { buildRoutineDaysPayload } from "./routineDaysPayload";
import type { DraftDay, DraftExercise } from "./routineModel";

function ids(): () => string {
  let n = 0;
  return () => `new-${++n}`;
}

function exercise(name: string, patch: Partial<DraftExercise> = {}): DraftExercise {
  return { name, youtubeUrl: null, sets: 2, reps: "10", weight: null, restSeconds: 60, notes: null, order: 0, ...patch };
}

const stored = {
  dayIds: ["d1", "d2", "d3"],
  exerciseDays: new Map([
    ["e1", "d1"],
    ["e2", "d2"],
    ["e3", "d3"],
  ]),
};

describe("buildRoutineDaysPayload", () => {
  it("after the second day is removed, the former third day takes its stored id and its exercise becomes new", () => {
    const days: DraftDay[] = [
      { name: "Legs", weekday: null, exercises: [exercise("Squat", { id: "e1", targetRpe: 8 })] },
      { name: "", weekday: 5, exercises: [exercise("Row", { id: "e3", sets: 1, targetRpe: 7 })] },
    ];
    const payload = buildRoutineDaysPayload(days, ids(), stored);
    expect(payload.map((d) => [d.id, d.order, d.dayName, d.weekday])).toEqual([
      ["d1", 0, "Legs", null],
      ["d2", 1, "day-4", 5],
    ]);
    // Kept in place without sets: sent without sets, so the server keeps its stored ones, and with its target effort.
    expect(payload[0].exercises[0]).toEqual({
      id: "e1",
      name: "Squat",
      youtubeUrl: null,
      notes: null,
      order: 0,
      sets: 2,
      reps: "10",
      weight: null,
      restSeconds: 60,
      targetRpe: 8,
    });
    // Moved to another day: a new exercise whose sets come from its summary.
    const moved = payload[1].exercises[0];
    expect(moved.id).toMatch(/^new-/);
    expect(moved.exerciseSets).toEqual([{ id: expect.stringMatching(/^new-/), reps: "10", weight: null, targetRpe: 7, restSeconds: 60, setType: "working", notes: null }]);
    expect(moved.targetRpe).toBe(7);
  });

  it("a stored id used twice on one day stays with the first exercise only", () => {
    const days: DraftDay[] = [{ name: "A", weekday: null, exercises: [exercise("One", { id: "e1" }), exercise("Copy", { id: "e1" })] }];
    const [day] = buildRoutineDaysPayload(days, ids(), stored);
    expect(day.exercises.map((e) => e.id)).toEqual(["e1", expect.stringMatching(/^new-/)]);
    expect(day.exercises.map((e) => e.order)).toEqual([0, 1]);
  });

  it("sends given sets under their own ids in list order with the summary of the working set", () => {
    const sets = [
      { id: "s9", setNumber: 7, reps: "15", weight: "20", targetRpe: null, restSeconds: 30, setType: "warmup" as const, notes: null },
      { id: "s8", setNumber: 2, reps: " 6 ", weight: "100", targetRpe: 9, restSeconds: 180, setType: "working" as const, notes: " slow " },
    ];
    const days: DraftDay[] = [{ name: "Heavy", weekday: 1, exercises: [exercise("Deadlift", { id: "e1", exerciseSets: sets })] }];
    const [day] = buildRoutineDaysPayload(days, ids(), stored);
    expect(day.exercises[0]).toMatchObject({ id: "e1", sets: 2, reps: "6", weight: "100", restSeconds: 180, targetRpe: 9 });
    expect(day.exercises[0].exerciseSets?.map((s) => [s.reps, s.setType, s.notes])).toEqual([
      ["15", "warmup", null],
      ["6", "working", "slow"],
    ]);
    expect(day.exercises[0].exerciseSets?.map((s) => s.id)).toEqual(["s9", "s8"]);
  });

  it("a set id given twice stays with the first set only", () => {
    const set = { id: "s1", setNumber: 1, reps: "5", weight: null, targetRpe: null, restSeconds: null, setType: "working" as const, notes: null };
    const days: DraftDay[] = [
      { name: "A", weekday: null, exercises: [exercise("One", { id: "e1", exerciseSets: [set] }), exercise("Two", { exerciseSets: [set, set] })] },
    ];
    const [day] = buildRoutineDaysPayload(days, ids(), stored);
    expect(day.exercises.flatMap((e) => e.exerciseSets?.map((s) => s.id) ?? [])).toEqual(["s1", "new-2", "new-3"]);
  });

  it("days that carry their stored ids keep them, whatever their place; a new day among them gets a new id", () => {
    const days: DraftDay[] = [
      { id: "d1", name: "Legs", weekday: null, exercises: [exercise("Squat", { id: "e1" })] },
      { id: "d3", name: "Back", weekday: null, exercises: [exercise("Row", { id: "e3" })] },
      { name: "Arms", weekday: null, exercises: [] },
    ];
    const payload = buildRoutineDaysPayload(days, ids(), stored);
    expect(payload.map((d) => [d.id, d.order])).toEqual([
      ["d1", 0],
      ["d3", 1],
      ["new-1", 2],
    ]);
    expect(payload[1].exercises[0].id).toBe("e3");
  });

  it("a day beyond the stored ones gets a new id", () => {
    const days: DraftDay[] = [1, 2, 3, 4].map((n) => ({ name: `D${n}`, weekday: null, exercises: [] }));
    expect(buildRoutineDaysPayload(days, ids(), stored).map((d) => d.id)).toEqual(["d1", "d2", "d3", "new-1"]);
  });
});
