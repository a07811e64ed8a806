// The routine builder left open on one device while the other device's edit of the same routine reaches it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTwoDevices, type TwoDevices } from "../../../test/twoDevices";
import type { BuilderState } from "./builderDraft";

type Loaded = { routines: typeof import("./routineStore"); builder: typeof import("./builderDraft") };

let devices: TwoDevices<Loaded>;

function storeOf(which: "a" | "b") {
  const device = devices[which];
  return device.loaded.routines.createRoutineStore({
    sync: { syncAfterWrite: async () => {}, refreshRpcQueueStatus: () => device.service.refreshRpcQueueStatus() },
    scheduleAfterUndoWindow: () => undefined,
    actor: () => ({ authorId: device.userId, actsAsGymAdmin: true }),
  });
}

/** What the builder saves on one device: its edit of the state it opened with. */
async function saveInBuilder(which: "a" | "b", opened: BuilderState, edit: (state: BuilderState) => BuilderState) {
  const { builder } = devices[which].loaded;
  const change = builder.routineEditOf(builder.draftFromBuilder(opened), builder.draftFromBuilder(edit(opened)));
  if (!change) throw new Error("the edit changed nothing");
  await storeOf(which).getState().saveRoutineEdit(opened.id as string, change);
}

function withExercise(state: BuilderState, index: number, change: (form: BuilderState["forms"][0][0]) => BuilderState["forms"][0][0]) {
  return { ...state, forms: [state.forms[0].map((form, at) => (at === index ? change(form) : form))] };
}

beforeAll(async () => {
  devices = await startTwoDevices("builder-test", "correct horse 55", "KORVANE_BUILDER_TEST_BACKEND_PORT", async () => ({
    routines: await import("./routineStore"),
    builder: await import("./builderDraft"),
  }));
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("a routine open in the builder on device B", { timeout: 90_000 }, () => {
  it.each([
    ["with A's edit pulled before B saves", false],
    ["with B offline until after it saved", true],
  ])("saves B's rename of one exercise and B's reps of one set, and A's notes and weight stand everywhere, %s", async (_name, offline) => {
    const { a, b, gymId } = devices;
    const set = { id: "", setNumber: 1, reps: "8", weight: "40", targetRpe: null, restSeconds: 90, setType: "working" as const, notes: null };
    const exercise = (name: string, order: number) => ({
      name, youtubeUrl: null, sets: 2, reps: "8", weight: "40", restSeconds: 90, notes: null, order,
      exerciseSets: [{ ...set, id: crypto.randomUUID() }, { ...set, id: crypto.randomUUID(), setNumber: 2 }],
    });
    const routine = await storeOf("a").getState().createRoutine({
      trainerId: a.userId, name: `Strength ${offline ? "offline" : "online"}`, clientId: null, gymId, isTemplate: true, createdAsGymAdmin: true,
      days: [{ name: "Legs", weekday: 0, exercises: [exercise("Squat", 0), exercise("Lunge", 1)] }],
    });
    await devices.syncBoth();
    await b.service.sync();

    const { builder } = b.loaded;
    const openedOnB = builder.builderStateFromRoutine(await storeOf("b").getState().loadRoutineDetail(routine.id));
    const openedOnA = a.loaded.builder.builderStateFromRoutine(await storeOf("a").getState().loadRoutineDetail(routine.id));
    b.network.up = !offline;
    await saveInBuilder("a", openedOnA, (state) =>
      withExercise(withExercise(state, 1, (form) => ({ ...form, notes: "Knees out" })), 0, (form) => ({
        ...form,
        sets: form.sets.map((row, at) => (at === 1 ? { ...row, weight: "42.5" } : row)),
      })),
    );
    await a.service.sync();
    if (!offline) await b.service.sync();

    await saveInBuilder("b", openedOnB, (state) =>
      withExercise(state, 0, (form) => ({ ...form, name: "Front squat", sets: form.sets.map((row, at) => (at === 0 ? { ...row, reps: "10" } : row)) })),
    );
    b.network.up = true;
    await b.service.sync();
    await a.service.sync();
    await b.service.sync();

    const expected = [
      { name: "Front squat", notes: null, sets: [["10", "40"], ["8", "42.5"]] },
      { name: "Lunge", notes: "Knees out", sets: [["8", "40"], ["8", "40"]] },
    ];
    for (const which of ["a", "b"] as const) {
      const stored = await storeOf(which).getState().loadRoutineDetail(routine.id);
      const shown = stored.days[0].exercises.map((e) => ({ name: e.name, notes: e.notes, sets: e.exerciseSets.map((s) => [s.reps, s.weight]) }));
      expect(shown).toEqual(expected);
    }
    const onServer = (await devices.server
      .from("exercises")
      .select("name, notes, order, exercise_sets(reps, target_weight, set_number)")
      .in("routine_day_id", (await devices.server.from("routine_days").select("id").eq("routine_id", routine.id)).data?.map((d) => d.id) ?? [])) as {
      data: { name: string; notes: string | null; order: number; exercise_sets: { reps: string; target_weight: string | null; set_number: number }[] }[] | null;
    };
    const serverShape = (onServer.data ?? [])
      .sort((x, y) => x.order - y.order)
      .map((e) => ({
        name: e.name,
        notes: e.notes,
        sets: [...e.exercise_sets].sort((x, y) => x.set_number - y.set_number).map((s) => [s.reps, s.target_weight]),
      }));
    expect(serverShape).toEqual(expected);
  });
});
