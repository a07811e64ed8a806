// The queue of server-function calls: order, attempts and giving up, confirmed-empty checks and removal.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import {
  countQueuedRpcs,
  deadLetterRpc,
  deleteMirrorRow,
  discardDeadRpc,
  enqueueRpc,
  getDeadRpcs,
  getQueuedRpcs,
  isDuesRpcQueueConfirmedEmpty,
  isRpcQueueConfirmedEmpty,
  isServicesRpcQueueConfirmedEmpty,
  markRpcAttempt,
  removeQueuedRpc,
} from "./rpcQueue";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  await sql("DELETE FROM sync_rpc_queue");
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);

describe("enqueue and replay order", () => {
  it("reads calls back with their arguments and time, oldest first", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.UTC(2025, 2, 1, 10, 0, 0, 5));
    const first = await enqueueRpc("register_dues_payment", { p_billing_id: "b1", p_amount: 50 });
    vi.setSystemTime(Date.UTC(2025, 2, 1, 10, 0, 1));
    const second = await enqueueRpc("cancel_staff_invite", { p_gym_id: "g1" });
    const queued = await getQueuedRpcs();
    expect(queued.map(({ id, fn, args, enqueuedAt }) => ({ id, fn, args, enqueuedAt }))).toEqual([
      { id: first, fn: "register_dues_payment", args: { p_billing_id: "b1", p_amount: 50 }, enqueuedAt: "2025-03-01T10:00:00.005Z" },
      { id: second, fn: "cancel_staff_invite", args: { p_gym_id: "g1" }, enqueuedAt: "2025-03-01T10:00:01.000Z" },
    ]);
  });

  it("keeps the queueing order within one millisecond and across a clock set back", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(50_000);
    const a = await enqueueRpc("f", { n: 1 });
    const b = await enqueueRpc("f", { n: 2 });
    vi.setSystemTime(10_000);
    const c = await enqueueRpc("f", { n: 3 });
    const queued = await getQueuedRpcs();
    expect(queued.map((e) => e.id)).toEqual([a, b, c]);
    expect(queued[0].seq! < queued[1].seq! && queued[1].seq! < queued[2].seq!).toBe(true);
  });

  it.each([
    ["not JSON", "{oops"],
    ["null", "null"],
    ["a number", "42"],
    ["text", '"p_id"'],
    ["a list", "[1,2]"],
  ])("stored arguments that are %s replay as an empty object", async (_label, text) => {
    await sql("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q', 'f', ?, 1)", [text]);
    expect((await getQueuedRpcs())[0].args).toEqual({});
  });

  it("a damaged queue time does not hide the queue", async () => {
    await sql("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q', 'f', '{}', 'soon')");
    expect((await getQueuedRpcs()).map((e) => [e.id, e.enqueuedAt])).toEqual([["q", "1970-01-01T00:00:00.000Z"]]);
  });

  it("refuses arguments that are not an object before writing anything", async () => {
    await expect(enqueueRpc("f", null as never)).rejects.toThrow(TypeError);
    await expect(enqueueRpc("", {})).rejects.toThrow(TypeError);
    expect(await countQueuedRpcs()).toBe(0);
  });
});

describe("attempts and giving up", () => {
  it("counts attempts, and a dead call is neither read, counted nor blocking the empty checks", async () => {
    const id = await enqueueRpc("register_dues_payment", {});
    expect(await markRpcAttempt(id)).toBe(1);
    expect(await markRpcAttempt(id)).toBe(2);
    expect(await isDuesRpcQueueConfirmedEmpty()).toBe(false);
    await deadLetterRpc(id, new Error("PGRST202 no such function"));
    expect(await getQueuedRpcs()).toEqual([]);
    expect(await countQueuedRpcs()).toBe(0);
    expect(await isRpcQueueConfirmedEmpty()).toBe(true);
    expect(await isDuesRpcQueueConfirmedEmpty()).toBe(true);
    const stored = await (await getDatabase()).select("SELECT status, last_error, retry_count FROM sync_rpc_queue");
    expect(stored).toEqual([{ status: "dead", last_error: "PGRST202 no such function", retry_count: 2 }]);
  });

  it("lists given-up calls oldest first, and discarding one never removes a pending call", async () => {
    const first = await enqueueRpc("register_dues_payment", {});
    const pending = await enqueueRpc("cancel_staff_invite", {});
    const second = await enqueueRpc("sell_service_pack", {});
    await deadLetterRpc(first, new Error("refused"));
    await deadLetterRpc(second, new Error("refused"));
    expect(await getDeadRpcs()).toEqual([
      { id: first, fn: "register_dues_payment" },
      { id: second, fn: "sell_service_pack" },
    ]);
    await discardDeadRpc(pending);
    await discardDeadRpc(first);
    expect(await getDeadRpcs()).toEqual([{ id: second, fn: "sell_service_pack" }]);
    expect((await getQueuedRpcs()).map((entry) => entry.id)).toEqual([pending]);
  });

  it("markRpcAttempt on a removed call answers 0", async () => {
    const id = await enqueueRpc("f", {});
    await removeQueuedRpc(id);
    expect(await markRpcAttempt(id)).toBe(0);
  });
});

describe("confirmed-empty checks", () => {
  it.each([
    [[], { all: true, dues: true, services: true }],
    [["create_dues_plan_with_first_payment"], { all: false, dues: true, services: true }],
    [["register_dues_payment"], { all: false, dues: false, services: true }],
    [["register_service_payment"], { all: false, dues: true, services: false }],
    [["create_service_appointment", "update_routine_with_days"], { all: false, dues: true, services: false }],
  ])("queued %j", async (fns, expected) => {
    for (const fn of fns) await enqueueRpc(fn, {});
    expect({
      all: await isRpcQueueConfirmedEmpty(),
      dues: await isDuesRpcQueueConfirmedEmpty(),
      services: await isServicesRpcQueueConfirmedEmpty(),
    }).toEqual(expected);
    expect(await countQueuedRpcs()).toBe(fns.length);
  });

  it("are fail-closed when the queue cannot be counted", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await sql("ALTER TABLE sync_rpc_queue RENAME TO sync_rpc_queue_away");
    try {
      expect(await isRpcQueueConfirmedEmpty()).toBe(false);
      expect(await isDuesRpcQueueConfirmedEmpty()).toBe(false);
      expect(await isServicesRpcQueueConfirmedEmpty()).toBe(false);
      expect(await countQueuedRpcs()).toBe(0);
      expect(await getQueuedRpcs()).toEqual([]);
    } finally {
      await sql("ALTER TABLE sync_rpc_queue_away RENAME TO sync_rpc_queue");
    }
    expect(log).toHaveBeenCalledWith("[gym-desktop/db] isDuesRpcQueueConfirmedEmpty failed (fail-closed):", expect.anything());
  });

  it("are fail-closed when the count query answers no row", async () => {
    const driver = fixture.driver();
    fixture.route(() => ({
      invoke: (command, args) => (command === "plugin:sql|select" ? Promise.resolve({ columns: ["n"], rows: [] }) : driver.invoke(command, args)),
    }));
    try {
      expect(await isRpcQueueConfirmedEmpty()).toBe(false);
      expect(await isServicesRpcQueueConfirmedEmpty()).toBe(false);
    } finally {
      fixture.route((d) => d);
    }
  });
});

describe("removal", () => {
  it("propagates a failed removal so an accepted call is not replayed", async () => {
    const id = await enqueueRpc("f", {});
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const driver = fixture.driver();
    fixture.route(() => ({
      invoke: (command, args) =>
        command === "plugin:sql|execute" && String(args.query).startsWith("DELETE FROM sync_rpc_queue")
          ? Promise.reject(new Error("database is locked"))
          : driver.invoke(command, args),
    }));
    try {
      await expect(removeQueuedRpc(id)).rejects.toThrow("database is locked");
    } finally {
      fixture.route((d) => d);
    }
    expect(log).toHaveBeenCalledWith(`[gym-desktop/db] removeQueuedRpc(${id}) failed:`, expect.any(Error));
    expect(await countQueuedRpcs()).toBe(1);
  });
});

describe("deleteMirrorRow", () => {
  it("deletes an optimistic read-mirror row", async () => {
    await sql(
      "INSERT INTO gym_service_packs (id, gym_id, patient_id, service_id, sessions_total, price, currency, created_at, updated_at) VALUES ('k1', 'g1', 'p1', 's1', 4, 10, 'USD', 0, 0)",
    );
    await deleteMirrorRow("gym_service_packs", "k1");
    expect(await (await getDatabase()).select("SELECT id FROM gym_service_packs")).toEqual([]);
  });

  it.each(["gym_finances", "gym_services", "x; DROP TABLE gyms"])("refuses %s", async (table) => {
    await expect(deleteMirrorRow(table, "k1")).rejects.toThrow(`Invalid service mirror table: ${table}`);
  });
});
