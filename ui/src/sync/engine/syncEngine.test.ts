// One sync cycle with fake collaborators: push requests, tombstones, refusals and queued calls.
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import {
  gate,
  isDelete,
  isRpc,
  isUpsert,
  postgrestError,
  ScriptedBackend,
  scriptedClient,
  signIn,
  until,
} from "../../../test/scriptedBackend";
import { classInstanceId, getDatabase, initializeDatabase } from "../../lib/db";
import { desktopLocalStore } from "./desktopLocalStore";
import { desktopPushTables } from "../push/pushTables";
import { enqueueRpc } from "../queue/rpcQueue";
import { createSyncEngine } from "./syncEngine";
import type { ConnectivityState, SyncEngineConfig, SyncHooks } from "../syncEngineTypes";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const START = Date.UTC(2025, 4, 6, 12, 0, 0);
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);

let backend: ScriptedBackend;
let client: SupabaseClient;

beforeEach(async () => {
  for (const table of ["finance_categories", "routines", "gyms", "sync_rpc_queue", "sync_dead_letters"]) {
    await sql(`DELETE FROM ${table}`);
  }
  backend = new ScriptedBackend();
  client = scriptedClient(backend);
  await signIn(client, backend);
  backend.requests.length = 0;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(START);
});

afterEach(() => {
  fixture.route((driver) => driver);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function handConnectivity(initial: ConnectivityState = { isConnected: true, isInternetReachable: null }) {
  let current = initial;
  const listeners = new Set<(s: ConnectivityState) => void>();
  return {
    fetch: async () => current,
    subscribe(callback: (s: ConnectivityState) => void) {
      listeners.add(callback);
      return () => listeners.delete(callback);
    },
    report(next: ConnectivityState) {
      current = next;
      for (const l of listeners) l(next);
    },
    listenerCount: () => listeners.size,
  };
}

function recordingHooks() {
  const calls: string[] = [];
  const hooks: Required<SyncHooks> = {
    onSyncStart: () => calls.push("start"),
    onNoUser: () => calls.push("no-user"),
    onSyncSuccess: () => calls.push("success"),
    onSyncError: (e) => calls.push(`error: ${(e as Error).message}`),
    onPushed: (t, n) => calls.push(`pushed ${t} ${n}`),
    onPushError: (t, r) => calls.push(`push-error ${t} ${String(r.id)}`),
    onRowDeadLetter: (t, r) => calls.push(`row-dead ${t} ${String(r.id)}`),
    onRowGoneOnServer: (t, r) => calls.push(`row-gone ${t} ${String(r.id)}`),
    onRpcReplayed: (fn) => calls.push(`replayed ${fn}`),
    onRpcError: (e) => calls.push(`rpc-error ${e.fn}`),
    onRpcDeadLetter: (e) => calls.push(`rpc-dead ${e.fn}`),
  };
  return { calls, hooks };
}

function makeEngine(overrides: Partial<SyncEngineConfig> = {}) {
  const { calls, hooks } = recordingHooks();
  const lines: string[] = [];
  const logger = {
    log: (m: string) => lines.push(m),
    warn: (m: string) => lines.push(m),
    error: (m: string) => lines.push(m),
  };
  const connectivity = handConnectivity();
  const engine = createSyncEngine({
    supabase: client,
    connectivity,
    localStore: desktopLocalStore,
    pushTables: desktopPushTables,
    hooks,
    logger,
    label: "test-sync",
    ...overrides,
  });
  const cycles = () => calls.filter((c) => c === "start").length;
  return { engine, calls, lines, connectivity, cycles };
}

async function insertCategory(id: string, name = "Dues") {
  await sql(
    "INSERT INTO finance_categories (id, gym_id, name, type, is_default, sort_order, archived, created_at, pending_sync) VALUES (?, 'g1', ?, 'income', 1, 0, 0, ?, 1)",
    [id, name, Math.floor(START / 1000)],
  );
}

const categoryState = async (id: string) =>
  (await rows("SELECT name, pending_sync, synced_at FROM finance_categories WHERE id = ?", [id]))[0];

describe("push requests", () => {
  it("sends the rows made here in one insert per table that leaves a row the server holds as it is, then clears them", async () => {
    await insertCategory("c1", "Dues");
    await insertCategory("c2", "Shop");
    const { engine, calls } = makeEngine();
    await engine.syncOnce();

    const [upsert] = backend.tableWrites("finance_categories");
    expect(upsert.method).toBe("POST");
    expect(upsert.query.get("on_conflict")).toBe("id");
    expect(upsert.query.get("columns")).toBe('"id","gym_id","name","type","is_default","sort_order","archived"');
    expect(upsert.headers.get("prefer")).toContain("resolution=ignore-duplicates");
    expect(upsert.body).toEqual([
      { id: "c1", gym_id: "g1", name: "Dues", type: "income", is_default: true, sort_order: 0, archived: false },
      { id: "c2", gym_id: "g1", name: "Shop", type: "income", is_default: true, sort_order: 0, archived: false },
    ]);
    expect(backend.tableWrites()).toHaveLength(1);
    expect(await categoryState("c1")).toEqual({ name: "Dues", pending_sync: 0, synced_at: START });
    expect(calls).toContain("pushed finance_categories 2");
    expect(calls).toContain("pushed profiles 0");
    expect(calls.at(-1)).toBe("success");
    expect(engine.getState()).toMatchObject({ lastSyncAt: START, lastError: null, isSyncing: false });
  });

  it("sends gyms without a timezone in their own batch, so the server keeps the zone", async () => {
    for (const [id, zone] of [["g1", "Europe/Rome"], ["g2", ""]]) {
      await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at, pending_sync) VALUES (?, 'Gym', 'EUR', ?, 0, 0, 1)", [id, zone]);
    }
    const { engine } = makeEngine();
    await engine.syncOnce();
    const writes = backend.tableWrites("gyms");
    expect(writes.map((w) => (w.body as { id: string }[]).map((r) => r.id))).toEqual([["g1"], ["g2"]]);
    expect(writes[0].query.get("columns")).toContain('"timezone"');
    expect(writes[1].query.get("columns")).not.toContain("timezone");
  });

  it("delivers the good rows of a refused batch one by one in the same cycle", async () => {
    await insertCategory("c1");
    await insertCategory("c2");
    backend.on(isUpsert("finance_categories"), (r) => {
      const body = r.body as { id: string }[];
      return body.length > 1 || body[0].id === "c2" ? postgrestError("22P02", "invalid input syntax") : { status: 201 };
    });
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(backend.tableWrites("finance_categories").map((w) => (w.body as { id: string }[]).map((r) => r.id))).toEqual([
      ["c1", "c2"],
      ["c1"],
      ["c2"],
    ]);
    expect((await categoryState("c1")).pending_sync).toBe(0);
    expect((await categoryState("c2")).pending_sync).toBe(1);
    expect(await rows("SELECT row_id, attempts FROM sync_dead_letters")).toEqual([{ row_id: "c2", attempts: 1 }]);
    expect(calls).toContain("push-error finance_categories c2");
    expect(calls.filter((c) => c.startsWith("pushed finance_categories"))).toEqual([]);
  });

  it("sends the rest of a table when one row cannot be mapped", async () => {
    await sql("INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at, pending_sync) VALUES ('m1', 'g1', 'u1', 'admin', 'active', 'yesterday', 0, 0, 1)");
    await sql("INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at, pending_sync) VALUES ('m2', 'g1', 'u2', 'admin', 'active', 0, 0, 0, 1)");
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(backend.tableWrites("gym_memberships").map((w) => (w.body as { id: string }[]).map((r) => r.id))).toEqual([["m2"]]);
    expect(calls).toContain("push-error gym_memberships m1");
    expect(await rows("SELECT id, pending_sync FROM gym_memberships ORDER BY id")).toEqual([
      { id: "m1", pending_sync: 1 },
      { id: "m2", pending_sync: 0 },
    ]);
    await sql("DELETE FROM gym_memberships");
  });

  it("keeps a row pending when it was edited while its push was in flight", async () => {
    await insertCategory("c1", "Dues");
    const reply = gate<{ status: number }>();
    backend.on(isUpsert("finance_categories"), () => reply.promise, 1);
    const { engine, lines } = makeEngine();
    const run = engine.syncOnce();
    await until(() => expect(backend.tableWrites("finance_categories")).toHaveLength(1));
    await sql("UPDATE finance_categories SET name = 'Monthly dues', pending_sync = 1 WHERE id = 'c1'");
    reply.open({ status: 201 });
    await run;
    // The server has the row now: the later edit goes as a change of the one field it touched.
    expect(await categoryState("c1")).toEqual({ name: "Monthly dues", pending_sync: 1, synced_at: START });
    expect(lines).toContain("[test-sync] finance_categories c1 changed while its push was in flight; staying pending");

    await engine.syncOnce();
    const change = backend.tableWrites("finance_categories")[1];
    expect([change.method, change.query.get("id"), change.body]).toEqual(["PATCH", "eq.c1", { name: "Monthly dues" }]);
    expect((await categoryState("c1")).pending_sync).toBe(0);
  });
});

describe("a class made here under the id another device makes too", () => {
  const id = classInstanceId("t1", "2025-05-13");
  const made = { id, template_id: "t1", gym_id: "g1", name: "Spin", date: "2025-05-13", start_time: "07:30", duration_min: 45, status: "scheduled" };

  const seriesRead = (r: { method: string; path: string }) => r.method === "GET" && r.path === "/rest/v1/gym_class_templates";

  beforeEach(async () => {
    // The server holds the series unless a test says otherwise.
    backend.on(seriesRead, () => ({ status: 200, body: [{ id: "t1" }] }));
    await sql("DELETE FROM gym_class_instances");
    // As the week fill writes it: in one statement, already pending.
    await sql(
      "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, status, created_at, updated_at, pending_sync) " +
        "VALUES (?, 't1', 'g1', 'Spin', '2025-05-13', '07:30', 45, 'scheduled', 100, 100, 1)",
      [id],
    );
  });

  it.each([
    { what: "unchanged since, goes in only where the server has none", edit: null, change: null },
    { what: "moved by its series since, then changes only the time", edit: "UPDATE gym_class_instances SET start_time = '08:00', updated_at = 200 WHERE id = ?", change: { start_time: "08:00" } },
  ])("$what", async ({ edit, change }) => {
    if (edit) await sql(edit, [id]);
    const { engine } = makeEngine();
    await engine.syncOnce();

    const [insert, ...rest] = backend.tableWrites("gym_class_instances");
    expect(insert.method).toBe("POST");
    expect(insert.headers.get("prefer")).toContain("resolution=ignore-duplicates");
    expect(insert.body).toEqual([expect.objectContaining(made)]);
    expect(rest.map((w) => [w.method, w.query.get("id"), w.body])).toEqual(change ? [["PATCH", `eq.${id}`, change]] : []);
    expect(await rows("SELECT pending_sync FROM gym_class_instances")).toEqual([{ pending_sync: 0 }]);
    expect(await rows("SELECT row_id FROM sync_push_bases")).toEqual([]);
  });

  it("is not sent, and is dropped with a notice, when the server no longer has its series", async () => {
    backend.on(seriesRead, () => ({ status: 200, body: [] }));
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(backend.tableWrites("gym_class_instances")).toEqual([]);
    expect(await rows("SELECT id FROM gym_class_instances")).toEqual([]);
    expect(calls).toContain(`row-gone gym_class_instances ${id}`);
  });

  it("waits, sending nothing, while its series cannot be read", async () => {
    backend.on(seriesRead, () => postgrestError("XX000", "internal error", 500));
    const { engine } = makeEngine();
    await engine.syncOnce();
    expect(backend.tableWrites("gym_class_instances")).toEqual([]);
    expect(await rows("SELECT pending_sync FROM gym_class_instances")).toEqual([{ pending_sync: 1 }]);
  });
});

describe("tombstones", () => {
  it("holds an undoable delete back inside the undo window and deletes it on the server after", async () => {
    const deletedAt = Math.floor(START / 1000);
    await sql(
      "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, pending_sync, deleted_at) VALUES ('r1', 'u1', 'g1', 'Push', 0, 0, 1, ?)",
      [deletedAt],
    );
    const { engine, calls } = makeEngine();
    vi.setSystemTime(START + 7000);
    await engine.syncOnce();
    expect(backend.tableWrites("routines")).toEqual([]);

    vi.setSystemTime(START + 8000);
    await engine.syncOnce();
    const [del] = backend.tableWrites("routines");
    expect(del.method).toBe("DELETE");
    expect(del.query.get("id")).toBe("eq.r1");
    expect(await rows("SELECT id FROM routines")).toEqual([]);
    expect(calls).toContain("pushed routines 1");
  });

  it("counts a refused tombstone and keeps the local row", async () => {
    await sql(
      "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, pending_sync, deleted_at) VALUES ('r1', 'u1', 'g1', 'Push', 0, 0, 1, 1)",
    );
    backend.on(isDelete("routines"), () => postgrestError("42501", "permission denied", 403));
    const { engine, lines } = makeEngine();
    await engine.syncOnce();
    expect(await rows("SELECT id, pending_sync FROM routines")).toEqual([{ id: "r1", pending_sync: 1 }]);
    expect(lines).toContain("[test-sync] routines tombstone r1 rejected (attempt 1/5):");
  });

  it("does not count a delete whose local row could not be removed, and removes it next cycle", async () => {
    await sql(
      "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, pending_sync, deleted_at) VALUES ('r1', 'u1', 'g1', 'Push', 0, 0, 1, 1)",
    );
    vi.spyOn(console, "error").mockImplementation(() => {});
    fixture.route((driver) => ({
      invoke: (command, args) =>
        command === "plugin:sql|execute" && String(args.query).startsWith("DELETE FROM routines")
          ? Promise.reject(new Error("database is locked"))
          : driver.invoke(command, args),
    }));
    const { engine, calls, lines } = makeEngine();
    await engine.syncOnce();
    expect(calls.filter((c) => c.startsWith("pushed routines"))).toEqual([]);
    expect(lines).toContain("[test-sync] failed to remove routines r1 after its delete:");
    expect(await rows("SELECT id, pending_sync FROM routines")).toEqual([{ id: "r1", pending_sync: 1 }]);

    fixture.route((driver) => driver);
    await engine.syncOnce();
    expect(backend.tableWrites("routines").map((w) => w.method)).toEqual(["DELETE", "DELETE"]);
    expect(await rows("SELECT id FROM routines")).toEqual([]);
    expect(calls).toContain("pushed routines 1");
  });
});

describe("refused rows are given up by error kind", () => {
  it.each([
    ["22P02", 10],
    [" 22001 ", 10],
    ["22p02", 10],
    ["23502", 10],
    ["42501", 5],
    ["23505", null],
    ["2200", null],
    [undefined, null],
  ])("code %j: given up at refusal %s", async (code, givenUpAt) => {
    await insertCategory("c1");
    backend.on(isUpsert("finance_categories"), () => postgrestError(code, "refused"));
    const { engine, calls } = makeEngine();
    let deadAt: number | null = null;
    for (let cycle = 1; cycle <= 11 && deadAt === null; cycle += 1) {
      await engine.syncOnce();
      if (calls.includes("row-dead finance_categories c1")) deadAt = cycle;
    }
    expect(deadAt).toBe(givenUpAt);
    const record = (await rows("SELECT attempts, dead_at FROM sync_dead_letters WHERE row_id = 'c1'"))[0];
    if (givenUpAt === null) {
      expect(record).toBeUndefined();
    } else {
      expect(record).toEqual({ attempts: givenUpAt, dead_at: expect.any(Number) });
      const sent = backend.tableWrites("finance_categories").length;
      await engine.syncOnce();
      expect(backend.tableWrites("finance_categories")).toHaveLength(sent);
      expect((await categoryState("c1")).pending_sync).toBe(1);
    }
  });
});

describe("queued server-function calls", () => {
  it("replays in queue order with the stored arguments and removes accepted calls", async () => {
    vi.setSystemTime(50_000);
    await enqueueRpc("register_dues_payment", { p_billing_id: "b1", p_amount: 50 });
    await enqueueRpc("cancel_staff_invite", { p_gym_id: "g1" });
    vi.setSystemTime(10_000);
    await enqueueRpc("assign_template_to_client", { p_template_id: "t1" });
    vi.setSystemTime(START);
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(backend.rpcCalls().map((r) => [r.path, r.body])).toEqual([
      ["/rest/v1/rpc/register_dues_payment", { p_billing_id: "b1", p_amount: 50 }],
      ["/rest/v1/rpc/cancel_staff_invite", { p_gym_id: "g1" }],
      ["/rest/v1/rpc/assign_template_to_client", { p_template_id: "t1" }],
    ]);
    expect(await rows("SELECT id FROM sync_rpc_queue")).toEqual([]);
    expect(calls.filter((c) => c.startsWith("replayed"))).toHaveLength(3);
  });

  it("does not count a refusal before the push, counts it after, and gives up at the fifth", async () => {
    const stuck = await enqueueRpc("register_dues_payment", { p_billing_id: "b1" });
    await enqueueRpc("cancel_staff_invite", { p_gym_id: "g1" });
    backend.on(isRpc("register_dues_payment"), () => postgrestError("P0001", "plan missing"));
    const { engine, calls, lines } = makeEngine();

    await engine.syncOnce();
    expect(backend.rpcCalls().map((r) => r.path)).toEqual(["/rest/v1/rpc/register_dues_payment", "/rest/v1/rpc/register_dues_payment"]);
    expect(lines).toContain(`[test-sync] RPC register_dues_payment (${stuck}) not ready before the push, deferring:`);
    expect(await rows("SELECT retry_count FROM sync_rpc_queue WHERE id = ?", [stuck])).toEqual([{ retry_count: 1 }]);

    for (let cycle = 2; cycle <= 5; cycle += 1) await engine.syncOnce();
    expect(await rows("SELECT status, retry_count, last_error FROM sync_rpc_queue WHERE id = ?", [stuck])).toEqual([
      { status: "dead", retry_count: 5, last_error: "plan missing" },
    ]);
    expect(calls.filter((c) => c === "rpc-error register_dues_payment")).toHaveLength(4);
    expect(calls).toContain("rpc-dead register_dues_payment");
    // The next call went out in the same cycle, right after the dead one.
    expect(backend.rpcCalls().at(-1)?.path).toBe("/rest/v1/rpc/cancel_staff_invite");
    expect(backend.rpcCalls().filter((r) => r.path.endsWith("cancel_staff_invite"))).toHaveLength(1);
    expect(await rows("SELECT fn FROM sync_rpc_queue WHERE status = 'pending'")).toEqual([]);
  });

  it("stops the cycle when an accepted call cannot be removed, and replays it only once more", async () => {
    const id = await enqueueRpc("register_dues_payment", { p_idempotency_key: "k1" });
    await insertCategory("c1");
    vi.spyOn(console, "error").mockImplementation(() => {});
    fixture.route((driver) => ({
      invoke: (command, args) =>
        command === "plugin:sql|execute" && String(args.query).startsWith("DELETE FROM sync_rpc_queue")
          ? Promise.reject(new Error("database is locked"))
          : driver.invoke(command, args),
    }));
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(backend.rpcCalls()).toHaveLength(1);
    expect(backend.tableWrites()).toEqual([]);
    expect((engine.getState().lastError as Error).message).toBe("database is locked");
    expect(calls).toContain("error: database is locked");
    expect(calls).not.toContain("replayed register_dues_payment");
    expect(await rows("SELECT id FROM sync_rpc_queue")).toEqual([{ id }]);

    fixture.route((driver) => driver);
    await engine.syncOnce();
    expect(backend.rpcCalls()).toHaveLength(2);
    expect(await rows("SELECT id FROM sync_rpc_queue")).toEqual([]);
    expect((await categoryState("c1")).pending_sync).toBe(0);
  });

  it("fails the cycle and undoes nothing when a call given up cannot be marked dead", async () => {
    const stuck = await enqueueRpc("register_dues_payment", { p_billing_id: "b1" });
    await sql("UPDATE sync_rpc_queue SET retry_count = 4 WHERE id = ?", [stuck]);
    backend.on(isRpc("register_dues_payment"), () => postgrestError("P0001", "plan missing"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    fixture.route((driver) => ({
      invoke: (command, args) =>
        command === "plugin:sql|execute" && String(args.query).startsWith("UPDATE sync_rpc_queue SET status = 'dead'")
          ? Promise.reject(new Error("disk I/O error"))
          : driver.invoke(command, args),
    }));
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect((engine.getState().lastError as Error).message).toBe("disk I/O error");
    expect(calls).toContain("error: disk I/O error");
    expect(calls).not.toContain("rpc-dead register_dues_payment");
    expect(calls).not.toContain("success");
    expect(await rows("SELECT status FROM sync_rpc_queue WHERE id = ?", [stuck])).toEqual([{ status: "pending" }]);
  });
});

describe("signed-in user check", () => {
  it("ends quietly without a session: no error, no requests, last sync kept", async () => {
    const { engine, calls } = makeEngine({ supabase: scriptedClient(backend) });
    await insertCategory("c1");
    await engine.syncOnce();
    expect(calls).toEqual(["start", "no-user"]);
    expect(backend.requests).toEqual([]);
    expect(engine.getState()).toMatchObject({ lastError: null, lastSyncAt: null });
  });

  it.each([
    ["a server failure", () => ({ status: 500, body: { msg: "upstream down" } })],
    ["a refused token", () => ({ status: 401, body: { code: "bad_jwt", msg: "invalid JWT" } })],
  ])("fails the cycle on %s instead of reading it as signed out, and pushes nothing", async (_label, reply) => {
    await insertCategory("c1");
    await enqueueRpc("register_dues_payment", {});
    backend.on((r) => r.path === "/auth/v1/user", reply);
    const { engine, calls } = makeEngine();
    await engine.syncOnce();
    expect(calls).not.toContain("no-user");
    expect(calls.at(-1)).toMatch(/^error: /);
    expect(engine.getState().lastError).not.toBeNull();
    expect(backend.rpcCalls()).toEqual([]);
    expect(backend.tableWrites()).toEqual([]);
    expect((await categoryState("c1")).pending_sync).toBe(1);
  });

  it("fails the cycle when the check does not answer in time", async () => {
    backend.on((r) => r.path === "/auth/v1/user", () => new Promise(() => {}));
    const { engine } = makeEngine();
    const run = engine.syncOnce();
    await until(() => expect(backend.userChecks()).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(5000);
    await run;
    expect((engine.getState().lastError as Error).message).toBe("[sync] supabase.auth.getUser timed out after 5000ms");
  });
});

describe("time budget", () => {
  it("fails a push that outlives the cycle, aborts its request and keeps the row pending", async () => {
    await insertCategory("c1");
    backend.on(isUpsert("finance_categories"), () => new Promise(() => {}), 1);
    const { engine, calls } = makeEngine();
    const run = engine.syncOnce();
    await until(() => expect(backend.tableWrites("finance_categories")).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(120_000);
    await run;
    expect((engine.getState().lastError as Error).message).toBe("[sync] push timed out after 120000ms");
    expect(calls).toContain("error: [sync] push timed out after 120000ms");
    expect(backend.tableWrites("finance_categories")[0].signal?.aborted).toBe(true);
    expect((await categoryState("c1")).pending_sync).toBe(1);

    await engine.syncOnce();
    expect((await categoryState("c1")).pending_sync).toBe(0);
  });

  it("holds the next cycle back until a timed-out step has settled", async () => {
    await enqueueRpc("register_dues_payment", { p_idempotency_key: "k1" });
    const pullDone = gate<void>();
    let pulls = 0;
    const { engine, calls } = makeEngine({
      pull: async () => {
        pulls += 1;
        if (pulls === 1) await pullDone.promise; // ignores the abort, like local writes in progress
      },
    });
    const first = engine.syncOnce();
    await until(() => expect(pulls).toBe(1));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls).toContain("error: [sync] pull timed out after 120000ms");

    let followUpDone = false;
    const followUp = engine.syncOnce().then(() => {
      followUpDone = true;
    });
    await vi.advanceTimersByTimeAsync(300_000);
    expect(calls.filter((c) => c === "start")).toHaveLength(1);
    expect(backend.userChecks()).toHaveLength(1);
    expect(engine.getState().isSyncing).toBe(true);
    expect(followUpDone).toBe(false);

    pullDone.open();
    await first;
    await followUp;
    expect(calls.filter((c) => c === "start")).toHaveLength(2);
    expect(pulls).toBe(2);
    expect(backend.rpcCalls()).toHaveLength(1);
    expect(engine.getState()).toMatchObject({ isSyncing: false, lastError: null });
  });
});

describe("a cycle that leaves work undone", () => {
  it.each([
    ["a pull that ran short of time", { complete: false, outOfTime: true }, true],
    ["a pull with a step unfinished", { complete: false, outOfTime: false }, true],
    ["a complete pull", { complete: true, outOfTime: false }, false],
    ["a pull that reports nothing", undefined, false],
  ] as const)("%s: incomplete %s, and the screens still re-read what it wrote", async (_label, report, incomplete) => {
    const deadlines: number[] = [];
    const { engine, calls } = makeEngine({
      cycleTimeoutMs: 10_000,
      pull: async (_user, _signal, deadline) => {
        deadlines.push(deadline);
        return report;
      },
    });
    await engine.syncOnce();
    expect(deadlines).toEqual([START + 10_000]);
    expect(engine.getState()).toMatchObject({ incomplete, lastSyncAt: START, lastError: null });
    expect(calls.includes("success")).toBe(!incomplete);
  });

  it("stays incomplete after a cut or failed cycle until one completes", async () => {
    let pulls = 0;
    const { engine } = makeEngine({
      pull: async (_user, signal) => {
        pulls += 1;
        if (pulls === 1) return new Promise<void>((resolve) => signal.addEventListener("abort", () => resolve()));
        if (pulls === 2) throw new Error("pull broke");
      },
    });
    const cut = engine.syncOnce();
    await until(() => expect(pulls).toBe(1));
    await vi.advanceTimersByTimeAsync(120_000);
    await cut;
    expect(engine.getState()).toMatchObject({ incomplete: true, lastSyncAt: null });
    await engine.syncOnce();
    expect(engine.getState().incomplete).toBe(true);
    await engine.syncOnce();
    expect(engine.getState()).toMatchObject({ incomplete: false, lastError: null });
    expect(engine.getState().lastSyncAt).not.toBeNull();
  });

  it("goes on soon after a cycle that ran out of time, not at the next interval", async () => {
    let pulls = 0;
    const { engine, cycles } = makeEngine({
      pull: async () => {
        pulls += 1;
        return pulls <= 2 ? { complete: false, outOfTime: true } : undefined;
      },
    });
    engine.start();
    await until(() => expect(engine.getState().incomplete).toBe(true));
    for (const [wait, expected] of [[2000, 2], [4000, 3]] as const) {
      await vi.advanceTimersByTimeAsync(wait);
      await until(() => expect(cycles()).toBe(expected));
      await until(() => expect(engine.getState().isSyncing).toBe(false));
    }
    expect(engine.getState().incomplete).toBe(false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(cycles()).toBe(3);
    engine.stop();
  });

  it("does not hurry the next cycle after a step that failed for another reason", async () => {
    const { engine, cycles } = makeEngine({ pull: async () => ({ complete: false, outOfTime: false }) });
    engine.start();
    await until(() => expect(engine.getState().incomplete).toBe(true));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(cycles()).toBe(1);
    engine.stop();
  });
});

describe("coalescing", () => {
  function gatedUserCheck() {
    const open = gate<void>();
    backend.on(
      (r) => r.path === "/auth/v1/user",
      async () => {
        await open.promise;
        return { status: 200, body: { id: "user-1", email: "owner@gym.test", aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-01-01T00:00:00Z" } };
      },
      1,
    );
    return open;
  }

  it("five syncOnce calls during a cycle share one follow-up and all return when it ends", async () => {
    const open = gatedUserCheck();
    const { engine, cycles } = makeEngine();
    const first = engine.syncOnce();
    await until(() => expect(backend.userChecks()).toHaveLength(1));
    let returned = 0;
    const during = Array.from({ length: 5 }, () => engine.syncOnce().then(() => (returned += 1)));
    const joined = engine.syncIfConnected();
    open.open();
    await first;
    await joined;
    await Promise.all(during);
    expect(returned).toBe(5);
    expect(cycles()).toBe(2);
  });

  it("stop() drops a queued follow-up and releases its callers", async () => {
    const open = gatedUserCheck();
    const { engine, cycles } = makeEngine();
    engine.start();
    await until(() => expect(backend.userChecks()).toHaveLength(1));
    const waiting = engine.syncOnce();
    engine.stop();
    await waiting;
    open.open();
    await until(() => expect(engine.getState().isSyncing).toBe(false));
    expect(cycles()).toBe(1);
    expect(engine.getState().isRunning).toBe(false);
  });

  it("connectivity flapping online three times within a second gives one cycle 1000 ms after the last", async () => {
    const { engine, connectivity, cycles } = makeEngine();
    engine.start();
    await until(() => expect(engine.getState().lastSyncAt).not.toBeNull());
    expect(cycles()).toBe(1);
    for (const wait of [0, 300, 300]) {
      await vi.advanceTimersByTimeAsync(wait);
      connectivity.report({ isConnected: true, isInternetReachable: true });
    }
    await vi.advanceTimersByTimeAsync(999);
    expect(cycles()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => expect(cycles()).toBe(2));
    engine.stop();
    expect(connectivity.listenerCount()).toBe(0);
  });

  it("retries soon after a cycle that could not reach the backend, backing off, and stops once through", async () => {
    backend.on((r) => r.path === "/auth/v1/user", () => Promise.reject(new TypeError("fetch failed")), 3);
    const { engine, cycles } = makeEngine();
    engine.start();
    await until(() => expect(engine.getState().backendUnreachable).toBe(true));
    expect(cycles()).toBe(1);
    for (const [wait, expected] of [[2000, 2], [4000, 3], [8000, 4]] as const) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(cycles()).toBe(expected - 1);
      await vi.advanceTimersByTimeAsync(1);
      await until(() => expect(cycles()).toBe(expected));
      await until(() => expect(engine.getState().isSyncing).toBe(false));
    }
    expect(engine.getState().backendUnreachable).toBe(false);
    expect(engine.getState().lastSyncAt).not.toBeNull();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(cycles()).toBe(4);
    engine.stop();
  });

  it("does not retry early after a cycle that failed for another reason", async () => {
    backend.on((r) => r.path === "/auth/v1/user", () => ({ status: 500, body: { code: "unexpected_failure", msg: "boom" } }), 1);
    const { engine, cycles } = makeEngine();
    engine.start();
    await until(() => expect(engine.getState().lastError).not.toBeNull());
    expect(engine.getState().backendUnreachable).toBe(false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(cycles()).toBe(1);
    engine.stop();
  });

  it("runs on the interval only while online, and skips offline", async () => {
    const { engine, connectivity, cycles, lines } = makeEngine();
    connectivity.report({ isConnected: false, isInternetReachable: null });
    engine.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(lines).toContain("[test-sync] offline, skipping sync");
    connectivity.report({ isConnected: true, isInternetReachable: false });
    await vi.advanceTimersByTimeAsync(300_000);
    expect(cycles()).toBe(0);
    connectivity.report({ isConnected: null, isInternetReachable: null });
    await vi.advanceTimersByTimeAsync(1000);
    await until(() => expect(cycles()).toBe(1));
    await until(() => expect(engine.getState().isSyncing).toBe(false));
    await vi.advanceTimersByTimeAsync(300_000);
    await until(() => expect(cycles()).toBe(2));
    engine.stop();
  });
});

describe("configuration", () => {
  it.each([
    [{ intervalMs: 0 }, "[cfg] intervalMs must be a positive number (got 0)"],
    [{ userFetchTimeoutMs: Number.NaN }, "[cfg] userFetchTimeoutMs must be a positive number (got NaN)"],
    [{ connectivityDebounceMs: -1 }, "[cfg] connectivityDebounceMs must be >= 0 (got -1)"],
    [{ cycleTimeoutMs: Number.POSITIVE_INFINITY }, "[cfg] cycleTimeoutMs must be a positive number (got Infinity)"],
    [{ pushTables: [] }, "[cfg] config must provide at least one pushTable or a pull handler"],
  ])("%j is refused", (overrides, message) => {
    expect(() => makeEngine({ label: "cfg", ...overrides })).toThrow(message);
  });

  it("a throwing hook is logged and the cycle still completes", async () => {
    await insertCategory("c1");
    const { engine, lines } = makeEngine({
      hooks: {
        onPushed: () => {
          throw new Error("listener bug");
        },
      },
    });
    await engine.syncOnce();
    await engine.syncOnce();
    expect(lines).toContain("[test-sync] hook onPushed threw");
    expect(engine.getState()).toMatchObject({ isSyncing: false, lastError: null, lastSyncAt: START });
    expect((await categoryState("c1")).pending_sync).toBe(0);
  });

  it("a throwing state listener does not stop the others", async () => {
    const { engine, lines } = makeEngine();
    const seen: boolean[] = [];
    engine.subscribe(() => {
      throw new Error("boom");
    });
    engine.subscribe((s) => seen.push(s.isSyncing));
    await engine.syncOnce();
    expect(seen).toEqual([true, false]);
    expect(lines).toContain("[test-sync] state listener threw");
  });
});
