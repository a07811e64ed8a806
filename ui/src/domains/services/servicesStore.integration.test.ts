// The services store's loading, catalogue and availability writes, refused calls and queued service calls against the real SQL plugin.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { ServiceError } from "../../lib/serviceErrors";
import { resetDomainStore } from "../../session/resetDomainStores";
import { enqueueRpc } from "../../sync/queue/rpcQueue";
import type { RpcQueueEntry } from "../../sync/rpcTypes";
import type { RpcDeadLetterListener } from "../../sync/engine/syncService";
import type { ServiceInput } from "./catalogue/serviceRules";
import type { ServicesSnapshot, ServicesViewer } from "./servicesModel";
import { loadServicesSnapshot } from "./servicesSnapshot";
import { createServicesStore, initialServicesData, servicesStore } from "./servicesStore";
import { queueServiceCall } from "./servicesWriteDeps";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const OTHER_GYM = "gym-2";
const ADMIN: ServicesViewer = { role: "admin", userId: "admin-1" };
const PRAC: ServicesViewer = { role: "practitioner", userId: "prac-1" };
const NOW = Date.parse("2026-12-16T12:00:00Z");
const T = Math.floor(NOW / 1000) - 86_400;

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async <R = Record<string, unknown>>(query: string, values: unknown[] = []) =>
  (await getDatabase()).select<R>(query, values);

const MIRROR_TABLES = [
  "gyms",
  "gym_services",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_appointments",
  "sync_rpc_queue",
  "sync_dead_letters",
];

beforeEach(async () => {
  for (const table of MIRROR_TABLES) await sql(`DELETE FROM ${table}`);
  for (const [id, currency] of [[GYM, "EUR"], [OTHER_GYM, "USD"]]) {
    await sql(
      "INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at, pending_sync) VALUES (?, ?, ?, 'America/Argentina/Buenos_Aires', ?, ?, 0)",
      [id, id, currency, T, T],
    );
  }
});

afterEach(() => {
  vi.restoreAllMocks();
});

// Shared by every store of a test, as the real random ids would be.
let ids = 0;
beforeEach(() => {
  ids = 0;
});

function setup(options: { readSnapshot?: (gymId: string) => Promise<ServicesSnapshot> } = {}) {
  const sync = { syncAfterWrite: vi.fn(async () => {}), refreshRpcQueueStatus: vi.fn(async () => {}) };
  const readSnapshot = vi.fn(options.readSnapshot ?? ((gymId: string) => loadServicesSnapshot(gymId)));
  const onGymTimezone = vi.fn();
  let deadLetter: RpcDeadLetterListener | undefined;
  const store = createServicesStore({
    sync,
    readSnapshot,
    onGymTimezone,
    subscribeRpcDeadLetter: (listener) => {
      deadLetter = listener;
      return () => {};
    },
    now: () => NOW,
    newId: () => `new-${++ids}`,
  });
  return { store, sync, readSnapshot, onGymTimezone, deadLetter: () => deadLetter! };
}

const service = (overrides: Partial<ServiceInput> = {}): ServiceInput => ({
  name: "Massage",
  description: null,
  kind: "individual",
  durationMin: 45,
  price: 30,
  capacity: 1,
  color: null,
  ...overrides,
});

async function insertAppointment(id: string, practitionerId: string) {
  await sql(
    "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES (?, ?, 'svc', ?, ?, ?, ?, ?)",
    [id, GYM, practitionerId, T, T + 3600, T, T],
  );
}

describe("servicesStore loading", () => {
  it("narrows the snapshot for a practitioner and not for an admin", async () => {
    await insertAppointment("a-mine", PRAC.userId);
    await insertAppointment("a-other", "prac-2");
    const { store } = setup();
    await store.getState().load(GYM, PRAC);
    expect(store.getState().snapshot?.appointments.map((a) => a.id)).toEqual(["a-mine"]);
    await store.getState().load(GYM, ADMIN);
    expect(store.getState().snapshot?.appointments.map((a) => a.id).sort()).toEqual(["a-mine", "a-other"]);
    expect(store.getState()).toMatchObject({ gymId: GYM, viewer: ADMIN, loading: false, error: null });
  });

  it("drops a load that ends after the gym changed", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { store } = setup({
      readSnapshot: async (gymId) => {
        if (gymId === GYM) await held;
        return loadServicesSnapshot(gymId);
      },
    });
    const first = store.getState().load(GYM, ADMIN);
    await store.getState().load(OTHER_GYM, ADMIN);
    release();
    await first;
    expect(store.getState().gymId).toBe(OTHER_GYM);
    expect(store.getState().snapshot?.currency).toBe("USD");
  });

  it("does not show one gym's snapshot while another gym's loads", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { store } = setup({
      readSnapshot: async (gymId) => {
        if (gymId === OTHER_GYM) await held;
        return loadServicesSnapshot(gymId);
      },
    });
    await store.getState().load(GYM, ADMIN);
    const switching = store.getState().load(OTHER_GYM, ADMIN);
    expect(store.getState().snapshot).toBeNull();
    release();
    await switching;
    expect(store.getState().snapshot?.currency).toBe("USD");
  });

  it("keeps the last snapshot and shows a message when a read fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = false;
    const { store } = setup({
      readSnapshot: async (gymId) => {
        if (fail) throw new Error("disk I/O error");
        return loadServicesSnapshot(gymId);
      },
    });
    await store.getState().load(GYM, ADMIN);
    const before = store.getState().snapshot;
    fail = true;
    await store.getState().reload();
    expect(store.getState().snapshot).toBe(before);
    expect(store.getState().error).toEqual(expect.any(String));
    expect(store.getState().error).not.toContain("disk");
    expect(store.getState().loading).toBe(false);
  });

  it("reloads nothing before a first load", async () => {
    const { store, readSnapshot } = setup();
    await store.getState().reload();
    expect(readSnapshot).not.toHaveBeenCalled();
  });

  it.each([
    ["saveService", (s: ReturnType<typeof setup>["store"]) => s.getState().saveService(service())],
    ["setServiceActive", (s: ReturnType<typeof setup>["store"]) => s.getState().setServiceActive("svc", false)],
    ["addAvailability", (s: ReturnType<typeof setup>["store"]) =>
      s.getState().addAvailability("prac-1", { weekday: 1, startTime: "09:00", endTime: "10:00" })],
    ["setTimezone", (s: ReturnType<typeof setup>["store"]) => s.getState().setTimezone("Europe/Rome")],
  ])("refuses %s before the first load with NOT_ALLOWED", async (_name, act) => {
    const { store } = setup();
    await expect(act(store)).rejects.toMatchObject({ name: "ServiceError", code: "NOT_ALLOWED" });
  });

  it("is put back to its initial state when the session ends", async () => {
    await servicesStore.getState().load(GYM, ADMIN);
    resetDomainStore("servicesStore");
    expect(servicesStore.getState()).toMatchObject(initialServicesData());
  });
});

describe("servicesStore catalogue", () => {
  it("saves a new service as a pending row in the gym's currency, asks for a sync and reloads", async () => {
    const { store, sync } = setup();
    await store.getState().load(GYM, ADMIN);
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('gym_services', 'new-1', 9)");
    const id = await store.getState().saveService(service({ name: "  Massage  ", description: "   " }));
    expect(id).toBe("new-1");
    const [row] = await rows("SELECT * FROM gym_services WHERE id = ?", [id]);
    expect(row).toMatchObject({
      gym_id: GYM,
      name: "Massage",
      description: null,
      currency: "EUR",
      capacity: 1,
      active: 1,
      pending_sync: 1,
      created_at: Math.floor(NOW / 1000),
    });
    expect(await rows("SELECT * FROM sync_dead_letters")).toEqual([]);
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
    expect(store.getState().snapshot?.services.map((s) => s.name)).toEqual(["Massage"]);
  });

  it("updates the same service on a second save and keeps its currency, state and creation time", async () => {
    const { store } = setup();
    await store.getState().load(GYM, ADMIN);
    const id = await store.getState().saveService(service({ kind: "group", capacity: 8 }));
    await store.getState().setServiceActive(id, false);
    await sql("UPDATE gyms SET currency = 'ARS', pending_sync = 0 WHERE id = ?", [GYM]);
    await sql("UPDATE gym_services SET created_at = ?, pending_sync = 0 WHERE id = ?", [T, id]);
    await store.getState().reload();
    await store.getState().saveService(service({ id, name: "Group massage", kind: "group", capacity: 10 }));
    expect(await rows("SELECT name, currency, capacity, active, created_at, pending_sync FROM gym_services")).toEqual([
      { name: "Group massage", currency: "EUR", capacity: 10, active: 0, created_at: T, pending_sync: 1 },
    ]);
  });

  it.each([
    ["an invalid service", ADMIN, service({ name: " ", durationMin: 4 }), "services.validation.nameRequired"],
    ["a practitioner", PRAC, service(), "NOT_ALLOWED"],
  ])("writes nothing for %s", async (_case, viewer, input, message) => {
    const { store, sync } = setup();
    await store.getState().load(GYM, viewer);
    await expect(store.getState().saveService(input)).rejects.toThrow(message);
    expect(await rows("SELECT id FROM gym_services")).toEqual([]);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });

  it("refuses to retire a service it does not hold", async () => {
    const { store } = setup();
    await store.getState().load(GYM, ADMIN);
    await expect(store.getState().setServiceActive("missing", false)).rejects.toEqual(new ServiceError("SERVICE_NOT_FOUND"));
  });

  it("assigns a practitioner once and removes the assignment by tombstone", async () => {
    const { store, readSnapshot } = setup();
    await store.getState().load(GYM, ADMIN);
    const serviceId = await store.getState().saveService(service());
    await store.getState().assignPractitioner(serviceId, "prac-1");
    const reads = readSnapshot.mock.calls.length;
    await store.getState().assignPractitioner(serviceId, "prac-1");
    expect(readSnapshot.mock.calls.length).toBe(reads);
    const assigned = await rows<{ id: string; pending_sync: number }>(
      "SELECT id, pending_sync FROM gym_service_practitioners",
    );
    expect(assigned).toEqual([{ id: "new-2", pending_sync: 1 }]);

    await store.getState().unassignPractitioner("new-2");
    expect(await rows("SELECT deleted_at FROM gym_service_practitioners")).toEqual([{ deleted_at: Math.floor(NOW / 1000) }]);
    expect(store.getState().snapshot?.assignments).toEqual([]);
  });

  it("never fails a write because its background sync failed", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { store, sync } = setup();
    sync.syncAfterWrite.mockRejectedValue(new Error("offline"));
    await store.getState().load(GYM, ADMIN);
    await expect(store.getState().saveService(service())).resolves.toBe("new-1");
    await vi.waitFor(
      () => expect(warn).toHaveBeenCalledWith("[servicesStore] background sync failed:", expect.any(Error)),
      { timeout: 15000 },
    );
  });
});

describe("servicesStore availability and time off", () => {
  const MONDAY = { weekday: 1, startTime: "09:00", endTime: "13:00" };

  it("lets a practitioner keep their own windows and refuses a colleague's; an admin may", async () => {
    const prac = setup();
    await prac.store.getState().load(GYM, PRAC);
    await prac.store.getState().addAvailability(PRAC.userId, MONDAY);
    await expect(prac.store.getState().addAvailability("prac-2", MONDAY)).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    const admin = setup();
    await admin.store.getState().load(GYM, ADMIN);
    await admin.store.getState().addAvailability("prac-2", MONDAY);
    expect(await rows("SELECT practitioner_id, weekday, start_time, end_time, pending_sync FROM gym_practitioner_availability ORDER BY practitioner_id")).toEqual([
      { practitioner_id: "prac-1", weekday: 1, start_time: "09:00", end_time: "13:00", pending_sync: 1 },
      { practitioner_id: "prac-2", weekday: 1, start_time: "09:00", end_time: "13:00", pending_sync: 1 },
    ]);
    expect(prac.store.getState().snapshot?.availability.map((w) => w.practitionerId)).toEqual(["prac-1"]);
  });

  it("refuses a window overlapping the practitioner's own and allows it beside a colleague's", async () => {
    const { store } = setup();
    await store.getState().load(GYM, ADMIN);
    await store.getState().addAvailability("prac-1", MONDAY);
    await expect(
      store.getState().addAvailability("prac-1", { weekday: 1, startTime: "12:00", endTime: "14:00" }),
    ).rejects.toThrow("services.validation.windowOverlap");
    await store.getState().addAvailability("prac-2", { weekday: 1, startTime: "12:00", endTime: "14:00" });
    expect(store.getState().snapshot?.availability).toHaveLength(2);
  });

  it("tombstones a window, and ignores one that is already gone", async () => {
    const { store, readSnapshot } = setup();
    await store.getState().load(GYM, PRAC);
    await store.getState().addAvailability(PRAC.userId, MONDAY);
    await store.getState().removeAvailability("new-1");
    expect(await rows("SELECT deleted_at, pending_sync FROM gym_practitioner_availability")).toEqual([
      { deleted_at: Math.floor(NOW / 1000), pending_sync: 1 },
    ]);
    const reads = readSnapshot.mock.calls.length;
    await store.getState().removeAvailability("new-1");
    expect(readSnapshot.mock.calls.length).toBe(reads);
  });

  it("stores time off with its reason trimmed, a blank reason as null, and removes it by tombstone", async () => {
    const { store } = setup();
    await store.getState().load(GYM, PRAC);
    const startsAt = new Date("2026-12-20T13:00:00Z");
    const endsAt = new Date("2026-12-20T15:00:00Z");
    await store.getState().addTimeOff(PRAC.userId, { startsAt, endsAt, reason: `  ${"r".repeat(200)}  ` });
    await store.getState().addTimeOff(PRAC.userId, { startsAt, endsAt, reason: "   " });
    expect(await rows("SELECT id, starts_at, ends_at, reason FROM gym_practitioner_time_off ORDER BY id")).toEqual([
      { id: "new-1", starts_at: startsAt.getTime() / 1000, ends_at: endsAt.getTime() / 1000, reason: "r".repeat(200) },
      { id: "new-2", starts_at: startsAt.getTime() / 1000, ends_at: endsAt.getTime() / 1000, reason: null },
    ]);
    await expect(
      store.getState().addTimeOff(PRAC.userId, { startsAt, endsAt: startsAt, reason: null }),
    ).rejects.toThrow("services.validation.endAfterStart");
    await store.getState().removeTimeOff("new-1");
    expect(store.getState().snapshot?.timeOff.map((t) => t.id)).toEqual(["new-2"]);
  });

  it("sets the gym's timezone as a pending change and hands it to the active gym", async () => {
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('gyms', ?, 4)", [GYM]);
    const { store, onGymTimezone } = setup();
    await store.getState().load(GYM, ADMIN);
    await store.getState().setTimezone("Europe/Madrid");
    expect(await rows("SELECT timezone, pending_sync FROM gyms WHERE id = ?", [GYM])).toEqual([
      { timezone: "Europe/Madrid", pending_sync: 1 },
    ]);
    expect(await rows("SELECT * FROM sync_dead_letters")).toEqual([]);
    expect(onGymTimezone).toHaveBeenCalledWith(GYM, "Europe/Madrid");
    expect(store.getState().snapshot?.timezone).toBe("Europe/Madrid");
  });

  it.each([
    ["a zone the platform does not know", ADMIN, "Mars/Base", "services.validation.timezoneInvalid"],
    ["a practitioner", PRAC, "Europe/Madrid", "NOT_ALLOWED"],
  ])("leaves the timezone alone for %s", async (_case, viewer, zone, message) => {
    const { store, onGymTimezone } = setup();
    await store.getState().load(GYM, viewer);
    await expect(store.getState().setTimezone(zone)).rejects.toThrow(message);
    expect(await rows("SELECT timezone, pending_sync FROM gyms WHERE id = ?", [GYM])).toEqual([
      { timezone: "America/Argentina/Buenos_Aires", pending_sync: 0 },
    ]);
    expect(onGymTimezone).not.toHaveBeenCalled();
  });
});

describe("servicesStore refused calls", () => {
  const entry = (id: string, fn: string): RpcQueueEntry => ({ id, fn, args: {}, enqueuedAt: new Date(NOW).toISOString() });

  it("keeps one notice per refused service call, ignores other calls and reloads", async () => {
    const { store, readSnapshot, deadLetter } = setup();
    await store.getState().load(GYM, ADMIN);
    const reads = readSnapshot.mock.calls.length;
    deadLetter()(entry("q-1", "create_service_appointment"), new Error("SLOT_TAKEN"));
    deadLetter()(entry("q-2", "register_dues_payment"), new Error("NOT_ALLOWED"));
    deadLetter()(entry("q-3", "sell_service_pack"), new Error("boom"));
    deadLetter()(entry("q-1", "create_service_appointment"), { code: "23P01", message: "conflicting key" });
    expect(store.getState().rejections).toEqual([
      { id: "q-3", fn: "sell_service_pack", code: null },
      { id: "q-1", fn: "create_service_appointment", code: "SLOT_TAKEN" },
    ]);
    await vi.waitFor(() => expect(readSnapshot.mock.calls.length).toBeGreaterThan(reads), { timeout: 15000 });
    store.getState().dismissRejection("q-3");
    expect(store.getState().rejections.map((r) => r.id)).toEqual(["q-1"]);
  });
});

describe("queueServiceCall", () => {
  function deps(overrides: Partial<Parameters<typeof queueServiceCall>[0]> = {}) {
    return {
      db: undefined as never,
      markPendingSync: vi.fn(async () => {}),
      sync: { syncAfterWrite: vi.fn(async () => {}), refreshRpcQueueStatus: vi.fn(async () => {}) },
      enqueueRpc,
      now: () => NOW,
      newId: () => "id",
      reload: vi.fn(async () => {}),
      onGymTimezone: vi.fn(),
      ...overrides,
    };
  }

  it("mirrors nothing when the call cannot be queued", async () => {
    const mirror = vi.fn(async () => {});
    const d = deps({ enqueueRpc: vi.fn(async () => Promise.reject(new Error("disk full"))) });
    await expect(queueServiceCall(d, { fn: "cancel_service_appointment", args: {}, mirror, mirrorFailure: "x" })).rejects.toThrow("disk full");
    expect(mirror).not.toHaveBeenCalled();
    expect(d.reload).not.toHaveBeenCalled();
  });

  it("keeps the call queued when its optimistic rows fail, then recounts, syncs and reloads", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const d = deps();
    await queueServiceCall(d, {
      fn: "cancel_service_appointment",
      args: { p_appointment_id: "a-1" },
      mirror: async () => Promise.reject(new Error("constraint")),
      mirrorFailure: "optimistic cancel mirror failed (cancel is queued):",
    });
    expect(await rows("SELECT fn, args FROM sync_rpc_queue")).toEqual([
      { fn: "cancel_service_appointment", args: JSON.stringify({ p_appointment_id: "a-1" }) },
    ]);
    expect(warn).toHaveBeenCalledWith(
      "[servicesStore] optimistic cancel mirror failed (cancel is queued):",
      expect.any(Error),
    );
    expect(d.sync.refreshRpcQueueStatus).toHaveBeenCalled();
    expect(d.sync.syncAfterWrite).toHaveBeenCalled();
    expect(d.reload).toHaveBeenCalled();
  });
});
