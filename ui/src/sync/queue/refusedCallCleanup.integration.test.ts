// The optimistic rows of refused dues and service calls are removed for certain, over the real local database.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { compensateDuesRpc } from "./duesRpc";
import { hardDeleteRow } from "../push/pendingRows";
import { markUnremovedRows, removeMarkedRows, removeRefusedCallRows, RefusedCallRowsRemainError } from "./refusedCallCleanup";
import { discardPatientMadeFor } from "./patientsMadeForCalls";
import { deleteMirrorRow, enqueueRpc } from "./rpcQueue";
import type { HardDeleteRow, RpcQueueEntry } from "../rpcTypes";
import { compensateServiceRpc } from "./serviceRpc";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);

beforeEach(async () => {
  for (const table of ["gym_finances", "local_meta"]) await sql(`DELETE FROM ${table}`);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

async function optimisticPayment(id: string) {
  await sql(
    "INSERT INTO gym_finances (id, gym_id, category_id, amount, recorded_by, transaction_date, created_at, pending_sync) VALUES (?, 'g', 'c', 50, 'u', '2026-03-31', 1, 0)",
    [id],
  );
}

/** The real removals, the first of which fails. */
function firstRemovalFails() {
  let failed = false;
  return removals(async (table: string, id: string) => {
    if (!failed) {
      failed = true;
      throw new Error("database is locked");
    }
    await hardDeleteRow(table, id);
  });
}

function removals(hardDelete: HardDeleteRow) {
  return {
    deleteMirrorRow,
    hardDeleteRow: hardDelete,
    discardPatientMadeFor: (entry: RpcQueueEntry) => discardPatientMadeFor(entry, { hardDeleteRow: hardDelete, enqueueRpc }),
  };
}

const real = removals(hardDeleteRow);
const failing = removals(async () => Promise.reject(new Error("disk full")));
const call = (fn: string, args: Record<string, unknown>): RpcQueueEntry => ({ id: `q-${fn}`, fn, args, enqueuedAt: "2026-03-31T23:00:00.000Z" });

describe("rows of a refused call", () => {
  it.each([
    ["a dues payment", call("register_dues_payment", { p_billing_id: "b1", p_idempotency_key: "k1" }), compensateDuesRpc],
    ["a service payment", call("register_service_payment", { p_attendee_id: "at", p_idempotency_key: "k1" }), compensateServiceRpc],
  ])("stay marked when the first removal of %s fails, and go at the next try", async (_label, entry, compensate) => {
    await optimisticPayment("k1");
    const recordFailure = vi.fn();
    await compensate(entry, new Error("refused"), { ...firstRemovalFails(), recordFailure, markUnremovedRows });
    expect(await rows("SELECT id FROM gym_finances")).toEqual([{ id: "k1" }]);
    expect(recordFailure).toHaveBeenCalledWith(expect.any(String), expect.anything(), expect.any(Error), { id: entry.id, fn: entry.fn });

    expect(await removeMarkedRows(real)).toBe(0);
    expect(await rows("SELECT id FROM gym_finances")).toEqual([]);
    expect(await rows("SELECT key FROM local_meta")).toEqual([]);
  });

  it("stay marked while removing them keeps failing", async () => {
    await optimisticPayment("k2");
    await markUnremovedRows(call("register_dues_payment", { p_idempotency_key: "k2" }));
    expect(await removeMarkedRows(failing)).toBe(1);
    expect(await rows("SELECT id FROM gym_finances")).toEqual([{ id: "k2" }]);
  });

  it("must be gone before the call may be discarded", async () => {
    await optimisticPayment("k3");
    const entry = call("register_dues_payment", { p_idempotency_key: "k3" });
    await expect(removeRefusedCallRows(entry, failing)).rejects.toBeInstanceOf(RefusedCallRowsRemainError);
    await markUnremovedRows(entry);
    await removeRefusedCallRows(entry, real);
    expect(await rows("SELECT id FROM gym_finances")).toEqual([]);
    expect(await rows("SELECT key FROM local_meta")).toEqual([]);
  });
});
