import { beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../lib/db";
import { countUnsentForLogout } from "./unsentChanges";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

describe("unsent changes against the local database", () => {
  it("two refused rows that are still pending and two more pending rows count four, not six", async () => {
    const db = await getDatabase();
    for (const id of ["g1", "g2", "g3", "g4"]) {
      await db.execute("INSERT INTO gyms (id, name, pending_sync, created_at, updated_at) VALUES (?, ?, 1, 0, 0)", [id, id]);
    }
    await db.execute("INSERT INTO gyms (id, name, pending_sync, created_at, updated_at) VALUES ('done', 'done', 0, 0, 0)");
    const count = await countUnsentForLogout({
      pendingActions: 0,
      failures: [
        { table: "gyms", rowId: "g1" },
        { table: "gyms", rowId: "g2" },
      ],
    });
    expect(count).toBe(4);
    // A refusal whose row went through, or whose row is gone, leaves nothing unsent.
    const withSettledFailures = await countUnsentForLogout({
      pendingActions: 1,
      failures: [
        { table: "gyms", rowId: "done" },
        { table: "gyms", rowId: "discarded" },
      ],
    });
    expect(withSettledFailures).toBe(4 + 1);
  });

  it("gives an unknown count when a refused row cannot be checked", async () => {
    const count = await countUnsentForLogout({
      pendingActions: 0,
      failures: [{ table: "gyms", rowId: "g1" }],
      countUnsyncedLocalRows: async () => 2,
      isPending: async () => {
        throw new Error("database is locked");
      },
    });
    expect(count).toBeNull();
  });
});
