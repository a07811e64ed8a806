// The routine store on the real SQL plugin, synced through the local backend (real PostgreSQL).
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { startSqlDriver, type SqlDriver } from "../../../test/sqlDriver";
import { startSyncStack, type SyncStack } from "../../../test/syncStack";
import { signUpTestUser } from "../../../test/testUsers";
import type { DraftSet, RoutineDraft, RoutineWithDays } from "./routineModel";
import type { RoutineState } from "./routineStore";
import type { StoreApi } from "zustand";
import { joinAsMember } from "../../../test/gymPeople";
import { exerciseToForm, formToDraftExercise } from "./builderForms";

const PORT = await backendPort(process.env.KORVANE_ROUTINE_TEST_BACKEND_PORT);
const PASSWORD = "correct horse 1";
const TREE = "*, routine_days(*, exercises(*, exercise_sets(*)))";

let backend: LocalBackend;
let driver: SqlDriver;
let stack: SyncStack;
let store: StoreApi<RoutineState>;
let gymId: string;
let memberId: string;
// The store's clock; the engine keeps real time.
let offsetMs = 0;

const signUp = (label: string) => signUpTestUser(backend, label, PASSWORD);

function set(reps: string, patch: Partial<DraftSet> = {}): DraftSet {
  return { id: randomUUID(), setNumber: 0, reps, weight: null, targetRpe: null, restSeconds: 60, setType: "working", notes: null, ...patch };
}

function templateDraft(name: string): RoutineDraft {
  return {
    trainerId: stack.userId,
    name,
    clientId: null,
    gymId,
    isTemplate: true,
    createdAsGymAdmin: true,
    days: [
      {
        name: "Legs",
        weekday: 1,
        exercises: [
          {
            name: "Back squat",
            youtubeUrl: "https://www.youtube.com/watch?v=abc",
            sets: 0,
            reps: "",
            weight: null,
            restSeconds: null,
            notes: "Brace",
            order: 0,
            exerciseSets: [set("10", { setType: "warmup", weight: "40" }), set("5", { weight: "100", targetRpe: 8, restSeconds: 180 }), set("AMRAP", { setType: "backoff" })],
          },
          // Left as the builder creates it: the sets come from the summary.
          { name: "Lunge", youtubeUrl: null, sets: 3, reps: "12", weight: null, restSeconds: 60, notes: null, order: 1 },
        ],
      },
      { name: "", weekday: 4, exercises: [{ name: "Row", youtubeUrl: null, sets: 0, reps: "", weight: null, restSeconds: null, notes: null, order: 0, exerciseSets: [set("8-10", { setType: "dropset" })] }] },
    ],
  };
}

/** The parts of a routine tree that both sides must agree on. */
function shapeOfLocal(routine: RoutineWithDays) {
  return {
    id: routine.id,
    name: routine.name,
    trainerId: routine.trainerId,
    clientId: routine.clientId,
    isTemplate: routine.isTemplate,
    isActive: routine.isActive,
    days: routine.days.map((d) => ({
      id: d.id,
      dayName: d.dayName,
      weekday: d.weekday,
      order: d.order,
      exercises: d.exercises.map((e) => ({
        id: e.id,
        name: e.name,
        sets: e.sets,
        reps: e.reps,
        weight: e.weight,
        restSeconds: e.restSeconds,
        targetRpe: e.targetRpe,
        youtubeUrl: e.youtubeUrl,
        notes: e.notes,
        order: e.order,
        exerciseSets: e.exerciseSets.map((s) => [s.id, s.setNumber, s.reps, s.weight, s.targetRpe, s.restSeconds, s.setType, s.notes]),
      })),
    })),
  };
}

type Row = Record<string, unknown>;
const byOrder = (key: string) => (a: Row, b: Row) => Number(a[key]) - Number(b[key]);

async function serverShape(id: string) {
  const { data, error } = await stack.client.from("routines").select(TREE).eq("id", id).maybeSingle();
  if (error) throw error;
  if (!data) return null;
  const r = data as Row & { routine_days: (Row & { exercises: (Row & { exercise_sets: Row[] })[] })[] };
  return {
    id: r.id,
    name: r.name,
    trainerId: r.trainer_id,
    clientId: r.client_id,
    isTemplate: r.is_template,
    isActive: r.is_active,
    days: [...r.routine_days].sort(byOrder("order")).map((d) => ({
      id: d.id,
      dayName: d.day_name,
      weekday: d.weekday,
      order: d.order,
      exercises: [...d.exercises].sort(byOrder("order")).map((e) => ({
        id: e.id,
        name: e.name,
        sets: e.sets,
        reps: e.reps,
        weight: e.weight,
        restSeconds: e.rest_seconds,
        targetRpe: e.target_rpe,
        youtubeUrl: e.youtube_url,
        notes: e.notes,
        order: e.order,
        exerciseSets: [...e.exercise_sets]
          .sort(byOrder("set_number"))
          .map((s) => [s.id, s.set_number, s.reps, s.target_weight, s.target_rpe, s.rest_seconds, s.set_type, s.notes]),
      })),
    })),
  };
}

async function queued(): Promise<string[]> {
  return (await stack.rows("SELECT fn FROM sync_rpc_queue ORDER BY rowid")).map((r) => String(r.fn));
}

beforeAll(async () => {
  backend = startLocalBackend("routine-store-backend", PORT);
  const owner = await signUp("owner");
  const member = await signUp("member");
  memberId = member.id;
  const created = await owner.client.rpc("create_gym", { p_name: `Routines ${randomUUID().slice(0, 6)}`, p_is_public: false });
  if (created.error) throw created.error;
  gymId = created.data as string;
  await joinAsMember(backend, owner.client, member, gymId);
  driver = await startSqlDriver();
  stack = await startSyncStack({ url: backend.url, anonKey: backend.anonKey, email: owner.email, password: PASSWORD, driver });
  await stack.service.sync();
  // Imported after the stack, so the store shares the stack's database and queue modules.
  const { createRoutineStore } = await import("./routineStore");
  store = createRoutineStore({
    sync: { syncAfterWrite: async () => {}, refreshRpcQueueStatus: () => stack.service.refreshRpcQueueStatus() },
    now: () => Date.now() + offsetMs,
    scheduleAfterUndoWindow: () => undefined,
    actor: () => ({ authorId: stack.userId, actsAsGymAdmin: true }),
  });
}, 180_000);

afterAll(async () => {
  await driver?.stop();
  backend?.stop();
}, 60_000);

// Each case runs several sync cycles against a real backend; a loaded machine needs more than the default time.
describe("routine store through the local backend", { timeout: 90_000 }, () => {
  it("creates a template, edits it through the queued call and gets the server's rows back identical", async () => {
    const created = await store.getState().createRoutine(templateDraft("Strength A"));
    expect(store.getState().templates.map((r) => r.id)).toEqual([created.id]);
    const local = await store.getState().loadRoutineDetail(created.id);
    const lunge = local.days[0].exercises[1];
    expect(lunge.exerciseSets.map((s) => [s.setNumber, s.reps, s.restSeconds, s.setType])).toEqual([
      [1, "12", 60, "working"],
      [2, "12", 60, "working"],
      [3, "12", 60, "working"],
    ]);
    expect(local.days[0].exercises[0]).toMatchObject({ sets: 3, reps: "5", weight: "100", targetRpe: 8, restSeconds: 180 });
    expect(local.days.map((d) => [d.dayName, d.weekday])).toEqual([["Legs", 1], ["day-3", 4]]);

    await stack.service.sync();
    expect(await serverShape(created.id)).toEqual(shapeOfLocal(local));
    expect((await stack.rows("SELECT COUNT(*) AS n FROM routines WHERE pending_sync = 1"))[0].n).toBe(0);

    // Edit: drop the first day, rename the routine and change one set of the remaining day.
    const [, thursday] = local.days;
    const row = thursday.exercises[0];
    await store.getState().updateRoutine(created.id, {
      name: "Strength B",
      trainerId: created.trainerId,
      days: [
        {
          name: "Pull",
          weekday: 4,
          exercises: [
            {
              id: row.id,
              name: "Barbell row",
              youtubeUrl: null,
              sets: row.sets,
              reps: row.reps,
              weight: row.weight,
              restSeconds: row.restSeconds,
              notes: null,
              order: 0,
              exerciseSets: [set("8", { setType: "working", weight: "60", targetRpe: 7 }), set("6", { setType: "backoff" })],
            },
          ],
        },
      ],
    });
    expect(await queued()).toEqual(["update_routine_with_days"]);
    const rewritten = await store.getState().loadRoutineDetail(created.id);
    expect(rewritten.name).toBe("Strength B");
    expect(store.getState().templates[0].name).toBe("Strength B");
    // The former second day takes the stored id of the first; its exercise moved position, so it is new.
    expect(rewritten.days.map((d) => [d.id, d.dayName])).toEqual([[local.days[0].id, "Pull"]]);
    expect(rewritten.days[0].exercises[0].id).not.toBe(row.id);
    expect(rewritten.days[0].exercises[0]).toMatchObject({ sets: 2, reps: "8", weight: "60", targetRpe: 7 });
    expect((await stack.rows("SELECT COUNT(*) AS n FROM routine_days WHERE pending_sync = 1"))[0].n).toBe(0);

    await stack.service.sync();
    expect(await queued()).toEqual([]);
    const pulled = await store.getState().loadRoutineDetail(created.id);
    expect(shapeOfLocal(pulled)).toEqual(shapeOfLocal(rewritten));
    expect(await serverShape(created.id)).toEqual(shapeOfLocal(rewritten));
  });

  it("assigns a template to a member: an active copy at once, the server's copy after the sync", async () => {
    const template = await store.getState().createRoutine(templateDraft("Hypertrophy"));
    const earlier = await store.getState().createRoutine({ ...templateDraft("Old plan"), isTemplate: false, clientId: memberId });
    expect(earlier.isActive).toBe(true);
    await stack.service.sync();

    const copy = await store.getState().assignTemplateToClient(template.id, memberId);
    expect(copy).toMatchObject({ clientId: memberId, isActive: true, isTemplate: false, name: "Hypertrophy", trainerId: stack.userId });
    expect(await queued()).toEqual(["assign_template_to_client"]);
    const active = () => store.getState().routines.filter((r) => r.clientId === memberId && r.isActive).map((r) => r.id);
    expect(active()).toEqual([copy.id]);

    await stack.service.sync();
    expect(await queued()).toEqual([]);
    const server = await serverShape(copy.id);
    expect(server).toMatchObject({ clientId: memberId, isActive: true, isTemplate: false });
    const names = (shape: { days: { dayName: unknown; exercises: { name: unknown; exerciseSets: unknown[][] }[] }[] } | null) =>
      shape?.days.map((d) => [d.dayName, d.exercises.map((e) => [e.name, e.exerciseSets.map((s) => s.slice(1))])]);
    expect(names(server)).toEqual(names(shapeOfLocal(await store.getState().loadRoutineDetail(template.id))));
    expect((await serverShape(earlier.id))?.isActive).toBe(false);
    await store.getState().loadForGym(gymId);
    expect(active()).toEqual([copy.id]);
    expect(shapeOfLocal(await store.getState().loadRoutineDetail(copy.id))).toEqual(server);
  });

  // A cycle's pull has fetched the server's routines, then the user saves before that answer lands.
  const savedDuringAPull = [
    {
      what: "an edit keeps its new name",
      prepare: async () => {
        const routine = await store.getState().createRoutine(templateDraft("Strength base"));
        await stack.service.sync();
        return routine.id;
      },
      save: async (id: string) => {
        await store.getState().updateRoutine(id, { name: "Strength base v2" });
        return id;
      },
    },
    {
      what: "a template's new copy is not pruned",
      prepare: async () => {
        const template = await store.getState().createRoutine(templateDraft("Mobility"));
        await stack.service.sync();
        return template.id;
      },
      save: async (templateId: string) => (await store.getState().assignTemplateToClient(templateId, memberId)).id,
    },
  ];

  it.each(savedDuringAPull)("saved while a cycle's pull is in flight, $what until the call is replayed", async ({ prepare, save }) => {
    const before = await prepare();
    // The routine step's read of the gym's routines, not a push of one.
    const held = stack.network.holdAnswer((url) => url.includes("/rest/v1/routines?") && url.includes("gym_id=eq."));
    const cycle = stack.service.sync();
    await held.reached;
    const id = await save(before);
    const name = async () => (await stack.rows("SELECT name FROM routines WHERE id = ?", [id]))[0]?.name;
    const saved = await name();
    held.release();
    await cycle;
    expect(await name()).toBe(saved);
    expect(await queued()).not.toEqual([]);

    await stack.service.sync();
    expect(await queued()).toEqual([]);
    expect((await serverShape(id))?.name).toBe(saved);
    expect(await name()).toBe(saved);
  });

  it("renaming a routine keeps the target effort of an exercise that has no set rows, locally and on the server", async () => {
    const routineId = randomUUID();
    const dayId = randomUUID();
    const exerciseId = randomUUID();
    const write = async (table: string, row: Row) => {
      const { error } = await stack.client.from(table).insert(row);
      if (error) throw error;
    };
    await write("routines", { id: routineId, trainer_id: stack.userId, gym_id: gymId, name: "Legacy", is_template: true, created_as_gym_admin: true });
    await write("routine_days", { id: dayId, routine_id: routineId, day_name: "Legs", weekday: 1, order: 0 });
    await write("exercises", { id: exerciseId, routine_day_id: dayId, name: "Squat", sets: 3, reps: "5", weight: "100", rest_seconds: 180, target_rpe: 8, order: 0 });
    await stack.service.sync();

    const stored = await store.getState().loadRoutineDetail(routineId);
    const [day] = stored.days;
    expect(day.exercises[0]).toMatchObject({ targetRpe: 8, exerciseSets: [] });
    // What the builder hands over when only the name changed.
    await store.getState().updateRoutine(routineId, {
      name: "Legacy renamed",
      days: [{ name: "Legs", weekday: 1, exercises: day.exercises.map((e, order) => formToDraftExercise(exerciseToForm(e), order)) }],
    });
    const local = await store.getState().loadRoutineDetail(routineId);
    expect(local.days[0].exercises[0]).toMatchObject({ id: exerciseId, sets: 3, reps: "5", weight: "100", restSeconds: 180, targetRpe: 8, exerciseSets: [] });

    await stack.service.sync();
    expect(await queued()).toEqual([]);
    const server = await serverShape(routineId);
    expect(server?.name).toBe("Legacy renamed");
    expect(server?.days[0].exercises[0]).toMatchObject({ id: exerciseId, targetRpe: 8, exerciseSets: [] });
    expect((await store.getState().loadRoutineDetail(routineId)).days[0].exercises[0].targetRpe).toBe(8);
  });

  it("a new personal routine deactivates the member's active routines of this gym only", async () => {
    const otherGym = randomUUID();
    const elsewhere = randomUUID();
    const at = Date.now();
    // Another gym's routine still held by the mirror.
    await stack.sql(
      "INSERT INTO routines (id, trainer_id, client_id, gym_id, name, is_active, is_template, created_as_gym_admin, created_at, updated_at) VALUES (?, ?, ?, ?, 'Other gym', 1, 0, 0, ?, ?)",
      [elsewhere, stack.userId, memberId, otherGym, at, at],
    );
    const here = await store.getState().createRoutine({ ...templateDraft("Here, first"), isTemplate: false, clientId: memberId });
    const next = await store.getState().createRoutine({ ...templateDraft("Here, second"), isTemplate: false, clientId: memberId });
    const active = await stack.rows("SELECT id, pending_sync FROM routines WHERE client_id = ? AND is_active = 1 ORDER BY name", [memberId]);
    expect(active.map((r) => r.id).sort()).toEqual([next.id, elsewhere].sort());
    expect((await stack.rows("SELECT is_active, pending_sync FROM routines WHERE id = ?", [here.id]))[0]).toEqual({ is_active: 0, pending_sync: 1 });
    expect((await stack.rows("SELECT pending_sync FROM routines WHERE id = ?", [elsewhere]))[0].pending_sync).toBe(0);
    await stack.sql("DELETE FROM routines WHERE id = ?", [elsewhere]);
  });

  it("undoes a delete inside the window and lets it reach the server outside it", async () => {
    const first = await store.getState().createRoutine(templateDraft("Keep me"));
    const second = await store.getState().createRoutine(templateDraft("Delete me"));
    await stack.service.sync();

    const kept = await store.getState().deleteRoutine(first.id);
    expect(store.getState().templates.map((r) => r.id)).not.toContain(first.id);
    expect(await kept.undo()).toBe(true);
    expect(store.getState().templates.map((r) => r.id)).toContain(first.id);
    expect((await stack.rows("SELECT deleted_at FROM routines WHERE id = ?", [first.id]))[0].deleted_at).toBeNull();

    // Deleted ten seconds ago by the store's clock: already past the window.
    offsetMs = -10_000;
    const gone = await store.getState().deleteRoutine(second.id);
    offsetMs = 0;
    expect(await gone.undo()).toBe(false);
    await stack.service.sync();
    expect(await serverShape(second.id)).toBeNull();
    expect(await serverShape(first.id)).not.toBeNull();
    await expect(store.getState().loadRoutineDetail(second.id)).rejects.toThrow("Routine not found");
    await store.getState().loadForGym(gymId);
    expect(store.getState().templates.map((r) => r.id)).toContain(first.id);
    expect(store.getState().templates.map((r) => r.id)).not.toContain(second.id);
  });
});
