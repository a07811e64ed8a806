// The sync service: refused service calls, push hooks and the failure list, and pulls across a change of user.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { createScriptedRest, type ScriptedRest } from "../../../test/scriptedRest";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { activeGymSet } from "../pull/activeGyms";
import { currentPullGeneration } from "../pull/pullGeneration";
import { enqueueRpc } from "../queue/rpcQueue";
import type { RpcQueueEntry } from "../rpcTypes";
import type { ConnectivityState } from "../syncEngineTypes";
import { clearFailures, getFailures } from "./syncFailures";
import { createSyncService, type SyncService } from "./syncService";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const USER = "00000000-0000-4000-8000-00000000aaaa";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);

const silent = { log: () => {}, warn: () => {}, error: () => {} };
const SLOT_TAKEN = { code: "P0001", message: "SLOT_TAKEN" };

let backend: ScriptedRest;
let online: ConnectivityState;
let service: SyncService;

beforeEach(async () => {
  for (const table of ["sync_rpc_queue", "gym_service_appointments", "gym_service_attendees", "gym_finances", "routines"]) {
    await sql(`DELETE FROM ${table}`);
  }
  clearFailures();
  activeGymSet.clear();
  backend = createScriptedRest();
  await backend.signIn(USER);
  online = { isConnected: true, isInternetReachable: null };
  service = createSyncService({
    client: backend.client,
    connectivity: { fetch: async () => online, subscribe: () => () => {} },
    logger: silent,
  });
});

async function optimisticAppointment(id: string, attendeeId: string) {
  await sql(
    "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES (?, 'g', 's', 'p', 1, 2, 1, 1)",
    [id],
  );
  await sql(
    "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES (?, 'g', ?, 'pa', 1, 1, 1)",
    [attendeeId, id],
  );
}

const entryOf = (fn: string, args: Record<string, unknown>, id = "q1"): RpcQueueEntry => ({
  id,
  fn,
  args,
  enqueuedAt: new Date().toISOString(),
});

describe("refused service calls", () => {
  it("parks a business refusal at its first counted failure, reports it once and removes its optimistic rows", async () => {
    await optimisticAppointment("appt", "att");
    const queued = await enqueueRpc("create_service_appointment", { p_appointment_id: "appt", p_attendee_id: "att" });
    backend.onRpc("create_service_appointment", () => {
      throw SLOT_TAKEN;
    });
    const reported = vi.fn();
    service.subscribeRpcDeadLetter(reported);

    await service.sync();
    await vi.waitFor(async () => expect(await rows("SELECT * FROM gym_service_appointments")).toEqual([]));

    expect(reported).toHaveBeenCalledTimes(1);
    expect(reported.mock.calls[0][0]).toMatchObject({ id: queued, fn: "create_service_appointment" });
    expect(await rows("SELECT status, retry_count FROM sync_rpc_queue")).toEqual([{ status: "dead", retry_count: 1 }]);
    expect(await rows("SELECT * FROM gym_service_attendees")).toEqual([]);
    expect(getFailures().map((f) => [f.table, f.rowId, f.message])).toEqual([
      ["gym_service_appointments", "appt", "SLOT_TAKEN"],
    ]);

    await service.sync();
    // Uncounted replay before the push, counted after it; nothing once parked.
    expect(backend.rpcCalls.length).toBe(2);
    expect(reported).toHaveBeenCalledTimes(1);
  });

  it("keeps a refused call's optimistic rows when the call cannot be marked dead", async () => {
    await optimisticAppointment("appt", "att");
    const reported = vi.fn();
    service.subscribeRpcDeadLetter(reported);
    vi.spyOn(console, "error").mockImplementation(() => {});
    fixture.route((driver) => ({
      invoke: (command, args) =>
        command === "plugin:sql|execute" && String(args.query).startsWith("UPDATE sync_rpc_queue SET status = 'dead'")
          ? Promise.reject(new Error("disk I/O error"))
          : driver.invoke(command, args),
    }));
    try {
      service.hooks.onRpcError?.(entryOf("create_service_appointment", { p_appointment_id: "appt", p_attendee_id: "att" }), SLOT_TAKEN);
      await new Promise((resolve) => setTimeout(resolve, 50));
    } finally {
      fixture.route((driver) => driver);
      vi.restoreAllMocks();
    }
    expect(reported).not.toHaveBeenCalled();
    expect((await rows("SELECT id FROM gym_service_appointments")).map((r) => r.id)).toEqual(["appt"]);
    expect((await rows("SELECT id FROM gym_service_attendees")).map((r) => r.id)).toEqual(["att"]);
  });

  it("reports and compensates a parked call once even when the engine gives it up again", async () => {
    await optimisticAppointment("appt", "att");
    const reported = vi.fn();
    service.subscribeRpcDeadLetter(reported);
    const entry = entryOf("create_service_appointment", { p_appointment_id: "appt", p_attendee_id: "att" });
    service.hooks.onRpcError?.(entry, SLOT_TAKEN);
    await vi.waitFor(() => expect(reported).toHaveBeenCalledTimes(1));
    await optimisticAppointment("appt-2", "att-2");
    service.hooks.onRpcDeadLetter?.(entry, SLOT_TAKEN);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reported).toHaveBeenCalledTimes(1);
    expect((await rows("SELECT id FROM gym_service_appointments")).map((r) => r.id)).toEqual(["appt-2"]);
  });

  it("does not park a service call refused for a reason that may pass", async () => {
    const reported = vi.fn();
    service.subscribeRpcDeadLetter(reported);
    service.hooks.onRpcError?.(entryOf("create_service_appointment", {}), { code: "08006", message: "connection failure" });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(reported).not.toHaveBeenCalled();
  });

  it("compensates a given-up dues payment: the optimistic entry goes, the plan shows the failure", async () => {
    await sql(
      "INSERT INTO gym_finances (id, gym_id, category_id, amount, recorded_by, transaction_date, source, created_at) VALUES ('key', 'g', 'c', 30, 'u', '2026-03-01', 'dues', 1)",
    );
    const reported = vi.fn();
    service.subscribeRpcDeadLetter(reported);
    service.hooks.onRpcDeadLetter?.(
      entryOf("register_dues_payment", { p_billing_id: "plan", p_idempotency_key: "key" }),
      { code: "P0002", message: "plan not found" },
    );
    await vi.waitFor(async () => expect(await rows("SELECT id FROM gym_finances")).toEqual([]));
    expect(reported).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(getFailures().map((f) => [f.table, f.rowId])).toEqual([["gym_member_billing", "plan"]]));
  });
});

describe("push hooks and the failure list", () => {
  it("records refusals, retracts them once the table went through, and drops given-up rows", async () => {
    await sql(
      "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) VALUES ('still', 'u', 'R', 1, 1, 1), ('sent', 'u', 'R', 1, 1, 0)",
    );
    service.hooks.onPushError?.("routines", { id: "still" }, { code: "22P02" });
    service.hooks.onPushError?.("routines", { id: "sent" }, { code: "22P02" });
    service.hooks.onPushError?.("routines", { id: "given-up" }, { code: "42501" });
    service.hooks.onRowDeadLetter?.("routines", { id: "given-up" }, { code: "42501" });
    service.hooks.onPushed?.("routines", 1);
    await vi.waitFor(() => expect(getFailures().map((f) => f.rowId)).toEqual(["still"]));
  });

  it("keeps a table's entries when its pending rows cannot be read", async () => {
    service.hooks.onPushError?.("routines", { id: "still" }, { code: "22P02" });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await sql("ALTER TABLE routines RENAME TO routines_away");
    try {
      service.hooks.onPushed?.("routines", 0);
      await new Promise((resolve) => setTimeout(resolve, 50));
    } finally {
      await sql("ALTER TABLE routines_away RENAME TO routines");
      vi.restoreAllMocks();
    }
    expect(getFailures().map((f) => f.rowId)).toEqual(["still"]);
  });
});

describe("a pull running when the user changes", () => {
  it("writes nothing more once another user has signed in", async () => {
    const GYM = "00000000-0000-4000-8000-000000000001";
    await sql("DELETE FROM gym_class_templates");
    await sql("DELETE FROM gym_finances");
    backend.set("gym_memberships", [
      { id: "00000000-0000-4000-8000-0000000000m1", gym_id: GYM, profile_id: USER, role: "owner", status: "active", joined_at: "2026-01-01T00:00:00Z", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
    ]);
    backend.set("gym_class_templates", [
      { id: "t1", gym_id: GYM, name: "Spin", day_of_week: 1, start_time: "18:00", duration_min: 45, is_active: true, class_type: "group", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
    ]);
    backend.beforeRead("gym_class_templates", async () => {
      await backend.signIn("00000000-0000-4000-8000-00000000bbbb");
    });
    await service.sync();
    expect(await rows("SELECT id FROM gym_class_templates")).toEqual([]);
    expect(backend.readsOf("gym_finances")).toEqual([]);
    expect((await rows("SELECT COUNT(*) AS n FROM gym_memberships WHERE gym_id = ?", [GYM]))[0].n).toBe(1);
  });
});

describe("a sign-out between the start of a cycle and its pull", () => {
  it("leaves the pull with nothing to write", async () => {
    const GYM = "00000000-0000-4000-8000-000000000001";
    await sql("DELETE FROM gyms");
    backend.set("gym_memberships", [
      { id: "00000000-0000-4000-8000-0000000000m1", gym_id: GYM, profile_id: USER, role: "owner", status: "active", joined_at: "2026-01-01T00:00:00Z", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
    ]);
    backend.set("gyms", [{ id: GYM, name: "G", currency: "USD", is_public: false, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" }]);
    // The stop lands while the cycle is still checking the user.
    const getUser = backend.client.auth.getUser.bind(backend.client.auth);
    backend.client.auth.getUser = async (jwt?: string) => {
      const answer = await getUser(jwt);
      service.stop();
      return answer;
    };
    await service.sync();
    expect(backend.readsOf("gyms")).toEqual([]);
    expect(await rows("SELECT id FROM gyms")).toEqual([]);
  });
});

describe("operations", () => {
  it("syncAfterWrite while offline returns at once and starts no cycle", async () => {
    online = { isConnected: false, isInternetReachable: null };
    await service.syncAfterWrite();
    expect(backend.reads).toEqual([]);
    expect(service.engine.getState().lastSyncAt).toBeNull();
  });

  it("setActiveGyms with an empty list clears the set without a cycle; with gyms it syncs", async () => {
    activeGymSet.add("stale");
    await service.setActiveGyms([]);
    expect([...activeGymSet]).toEqual([]);
    expect(service.engine.getState().lastSyncAt).toBeNull();
    await service.setActiveGyms(["g1"]);
    expect([...activeGymSet]).toEqual(["g1"]);
    expect(service.engine.getState().lastSyncAt).not.toBeNull();
  });

  describe("asking for the gyms or changes a pull already reads", () => {
    const GYM = "00000000-0000-4000-8000-000000000001";
    const OTHER = "00000000-0000-4000-8000-000000000002";
    const staffOf = (...gyms: string[]) =>
      gyms.map((gym, i) => ({
        id: `00000000-0000-4000-8000-0000000000m${i}`,
        gym_id: gym,
        profile_id: USER,
        role: "owner",
        status: "active",
        joined_at: "2026-01-01T00:00:00Z",
        created_at: "2026-01-01T00:00:00Z",
        updated_at: "2026-01-01T00:00:00Z",
      }));
    /** Pulls so far: each reads the user's own memberships once. */
    const pulls = () => backend.readsOf("gym_memberships").filter((read) => read.params.get("profile_id") === `eq.${USER}`).length;

    beforeEach(() => backend.set("gym_memberships", staffOf(GYM, OTHER)));

    it("a gym set while the first pull reads every gym waits for that pull and starts no second", async () => {
      let reachedGyms!: () => void;
      const atGyms = new Promise<void>((resolve) => (reachedGyms = resolve));
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      backend.beforeRead("gym_finances", async () => {
        reachedGyms();
        await held;
      });
      const first = service.sync();
      await atGyms;
      let settled = false;
      const narrowed = service.setActiveGyms([GYM]).then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      release();
      await Promise.all([first, narrowed]);
      expect(pulls()).toBe(1);
    });

    it("a gym the last pull did not read is pulled", async () => {
      activeGymSet.add(OTHER);
      await service.sync();
      await service.setActiveGyms([GYM]);
      expect(pulls()).toBe(2);
      await service.setActiveGyms([GYM]);
      expect(pulls()).toBe(2);
    });

    it.each([
      ["a change made long before the last complete cycle began needs no cycle", -3_600_000, 1],
      ["a change made just now needs one", 0, 2],
    ])("%s", async (_label, sinceNow, expected) => {
      await service.sync();
      await service.syncForChange(Date.now() + sinceNow);
      expect(pulls()).toBe(expected);
    });
  });

  it("tells a new status listener the current snapshot at once and follows the queue", async () => {
    const snapshots: unknown[] = [];
    service.subscribeRpcQueueStatus((s) => snapshots.push(s));
    expect(snapshots).toEqual([{ pendingCount: 0, lastFailedFn: null }]);
    await enqueueRpc("register_dues_payment", {});
    await service.refreshRpcQueueStatus();
    expect(snapshots.at(-1)).toEqual({ pendingCount: 1, lastFailedFn: null });
  });

  it("advances the pull generation at stop and when another user signs in", async () => {
    const before = currentPullGeneration();
    service.stop();
    expect(currentPullGeneration()).toBe(before + 1);
    await backend.signIn("00000000-0000-4000-8000-00000000bbbb");
    await vi.waitFor(() => expect(currentPullGeneration()).toBe(before + 2));
  });
});
