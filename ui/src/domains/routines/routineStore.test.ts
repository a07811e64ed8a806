// The routine store's list reads: placeholders (`loading`) only for a gym whose routines it does not hold yet.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { gate } from "../../../test/scriptedBackend";
import type { Routine } from "./routineModel";
import { createRoutineStore } from "./routineStore";

const readGymRoutines = vi.hoisted(() => vi.fn());
vi.mock("./routineReads", () => ({ readGymRoutines, readRoutineDetail: vi.fn() }));

function routine(id: string, isTemplate = false): Routine {
  return {
    id,
    trainerId: "coach",
    clientId: null,
    gymId: "g-1",
    name: id,
    isActive: false,
    isTemplate,
    createdAsGymAdmin: false,
    progressionType: null,
    createdAt: "2026-03-01T10:00:00.000Z",
    updatedAt: "2026-03-01T10:00:00.000Z",
  };
}

type Lists = { routines: Routine[]; templates: Routine[] };

function setup() {
  const store = createRoutineStore({ sync: { syncAfterWrite: async () => {}, refreshRpcQueueStatus: async () => {} } });
  /** The next read waits until the returned `open` gives it its lists. */
  const holdNextRead = () => {
    const held = gate<Lists>();
    readGymRoutines.mockImplementationOnce(() => held.promise);
    return held.open;
  };
  return { store, state: () => store.getState(), holdNextRead };
}

beforeEach(() => {
  readGymRoutines.mockReset();
});

describe("loadForGym", () => {
  it("is loading while the gym's first read runs", async () => {
    const { store, state, holdNextRead } = setup();
    const open = holdNextRead();
    const load = store.getState().loadForGym("g-1");
    expect(state()).toMatchObject({ loading: true, routines: [], templates: [] });
    open({ routines: [routine("plan")], templates: [] });
    await load;
    expect(state()).toMatchObject({ loading: false, loadedFor: "g-1", error: null });
  });

  it("keeps the lists shown, not loading, while a reload of the same gym reads, then replaces them", async () => {
    const { store, state, holdNextRead } = setup();
    readGymRoutines.mockResolvedValueOnce({ routines: [routine("plan")], templates: [routine("tpl", true)] });
    await store.getState().loadForGym("g-1");

    const open = holdNextRead();
    const reload = store.getState().loadForGym("g-1");
    expect(state()).toMatchObject({ loading: false, error: null });
    expect(state().routines.map((r) => r.id)).toEqual(["plan"]);
    expect(state().templates.map((r) => r.id)).toEqual(["tpl"]);

    open({ routines: [routine("plan"), routine("new plan")], templates: [] });
    await reload;
    expect(state().routines.map((r) => r.id)).toEqual(["plan", "new plan"]);
    expect(state().templates).toEqual([]);
  });

  it("is loading for another gym, and a failed reload keeps the lists with its error", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { store, state, holdNextRead } = setup();
    readGymRoutines.mockResolvedValueOnce({ routines: [routine("plan")], templates: [] });
    await store.getState().loadForGym("g-1");

    readGymRoutines.mockRejectedValueOnce(new Error("disk I/O error"));
    await expect(store.getState().loadForGym("g-1")).rejects.toThrow("disk I/O error");
    expect(state()).toMatchObject({ loading: false, loadedFor: "g-1" });
    expect(state().error).toEqual(expect.any(String));
    expect(state().routines.map((r) => r.id)).toEqual(["plan"]);

    const open = holdNextRead();
    const other = store.getState().loadForGym("g-2");
    expect(state()).toMatchObject({ loading: true, error: null });
    open({ routines: [], templates: [] });
    await other;
    expect(state()).toMatchObject({ loading: false, loadedFor: "g-2", routines: [] });
  });
});
