// The logout count against the real local database: pending rows and queued calls, each counted once.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { deadLetterRpc, enqueueRpc } from "../../sync/queue/rpcQueue";
import { countUnsentForLogout } from "./unsentChanges";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  const db = await getDatabase();
  for (const table of ["gyms", "sync_rpc_queue"]) await db.execute(`DELETE FROM ${table}`);
});

async function pendingGyms(...ids: string[]) {
  const db = await getDatabase();
  for (const id of ids) {
    await db.execute("INSERT INTO gyms (id, name, pending_sync, created_at, updated_at) VALUES (?, ?, 1, 0, 0)", [id, id]);
  }
}

describe("unsent changes against the local database", () => {
  it("two refused rows that are still pending and two more pending rows count four, not six", async () => {
    await pendingGyms("g1", "g2", "g3", "g4");
    const db = await getDatabase();
    await db.execute("INSERT INTO gyms (id, name, pending_sync, created_at, updated_at) VALUES ('done', 'done', 0, 0, 0)");
    const count = await countUnsentForLogout({
      failures: [
        { table: "gyms", rowId: "g1" },
        { table: "gyms", rowId: "g2" },
      ],
    });
    expect(count).toBe(4);
    // A refusal whose row went through, or whose row is gone, leaves nothing unsent.
    const withSettledFailures = await countUnsentForLogout({
      failures: [
        { table: "gyms", rowId: "done" },
        { table: "gyms", rowId: "discarded" },
      ],
    });
    expect(withSettledFailures).toBe(4);
  });

  it("counts a queued call that has no pending row, and leaves out a given-up one", async () => {
    // An offline dues payment is only a queued call until the server answers.
    await enqueueRpc("register_dues_payment", { p_billing_id: "b-1", p_amount: 15 });
    const dead = await enqueueRpc("register_dues_payment", { p_billing_id: "b-2", p_amount: 20 });
    await deadLetterRpc(dead, new Error("refused"));
    expect(await countUnsentForLogout({ failures: [] })).toBe(1);
    await pendingGyms("g1");
    expect(await countUnsentForLogout({ failures: [] })).toBe(2);
  });

  it("gives an unknown count when a refused row cannot be checked", async () => {
    const count = await countUnsentForLogout({
      failures: [{ table: "gyms", rowId: "g1" }],
      countUnsyncedLocalRows: async () => 2,
      isPending: async () => {
        throw new Error("database is locked");
      },
    });
    expect(count).toBeNull();
  });
});
