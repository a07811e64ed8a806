// The sync status store that screens read, and the actions users take on it.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { createScriptedRest, type ScriptedRest } from "../../../test/scriptedRest";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { enqueueRpc } from "../queue/rpcQueue";
import { clearFailures, recordFailure } from "../engine/syncFailures";
import { createSyncService, type SyncService } from "../engine/syncService";
import { createSyncStore, type SyncStore } from "./syncStatusStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const USER = "00000000-0000-4000-8000-00000000aaaa";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const silent = { log: () => {}, warn: () => {}, error: () => {} };

let backend: ScriptedRest;
let service: SyncService;
let store: SyncStore;

beforeEach(async () => {
  for (const table of ["sync_rpc_queue", "sync_dead_letters", "gym_finances", "routines", "routine_days"]) {
    await sql(`DELETE FROM ${table}`);
  }
  clearFailures();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  backend = createScriptedRest();
  await backend.signIn(USER);
  service = createSyncService({
    client: backend.client,
    connectivity: { fetch: async () => ({ isConnected: true, isInternetReachable: null }), subscribe: () => () => {} },
    logger: silent,
  });
  store = createSyncStore(service);
});

async function pendingFinance(id: string) {
  await sql(
    "INSERT INTO gym_finances (id, gym_id, category_id, amount, recorded_by, transaction_date, created_at, pending_sync) VALUES (?, 'g', 'c', 10, 'u', '2026-03-01', 1, 1)",
    [id],
  );
}

describe("sync status store", () => {
  it("moves a row given up in a cycle from the failures to the given-up list", async () => {
    await pendingFinance("f1");
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('gym_finances', 'f1', 4)");
    backend.failWrites("gym_finances", { code: "42501", message: "permission denied" });
    recordFailure("gym_finances", { id: "f1" }, "earlier refusal");
    expect(store.getState().failures.length).toBe(1);

    await store.getState().syncNow();
    await vi.waitFor(() => expect(store.getState().deadLettered.map((d) => d.rowId)).toEqual(["f1"]));
    expect(store.getState().failures).toEqual([]);
    expect(store.getState().lastSyncAt).not.toBeNull();
    expect(store.getState().isSyncing).toBe(false);
  });

  it("retries given-up rows and always asks for a cycle", async () => {
    await store.getState().retryFailures();
    const first = store.getState().lastSyncAt;
    expect(first).not.toBeNull();

    await pendingFinance("f2");
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES ('gym_finances', 'f2', 5, 1)");
    await store.getState().refreshDeadLetters();
    await store.getState().retryFailures();
    expect(backend.writes.filter((w) => w.table === "gym_finances").length).toBe(1);
    expect(await rows("SELECT pending_sync FROM gym_finances WHERE id = 'f2'")).toEqual([{ pending_sync: 0 }]);
    expect(store.getState().deadLettered).toEqual([]);
  });

  it("discards a never-synced row with its children, its failure entry, and counts the discard once", async () => {
    await sql("INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) VALUES ('r', 'u', 'R', 1, 1, 1)");
    await sql(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", created_at, updated_at, pending_sync) VALUES ('d', 'r', 'D', 0, 1, 1, 1)",
    );
    backend.failWrites("routines", { code: "22P02", message: "invalid input" });
    recordFailure("routines", { id: "r" }, "invalid input");
    await store.getState().discardFailure("routines", "r");
    expect(await rows("SELECT id FROM routines")).toEqual([]);
    expect(await rows("SELECT id FROM routine_days")).toEqual([]);
    expect(store.getState().failures).toEqual([]);
    expect(store.getState().discardEpoch).toBe(1);
  });

  it("follows the queue and shows a given-up call until the notice is dismissed", async () => {
    await enqueueRpc("create_service_appointment", { p_appointment_id: "a" });
    await service.refreshRpcQueueStatus();
    expect(store.getState().pendingActions).toBe(1);

    backend.onRpc("create_service_appointment", () => {
      throw { code: "P0001", message: "SLOT_TAKEN" };
    });
    await store.getState().syncNow();
    await vi.waitFor(() => expect(store.getState().resyncedAction).toBe("create_service_appointment"));
    await vi.waitFor(() => expect(store.getState().pendingActions).toBe(0));

    await service.syncIfConnected();
    const { resyncedAction: _shown, ...before } = store.getState();
    store.getState().dismissResyncNotice();
    const { resyncedAction, ...after } = store.getState();
    expect(resyncedAction).toBeNull();
    expect(after).toEqual(before);
  });
});
