// Discarding a local change, counting unsent rows, and the owner of the local data with its wipe.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import {
  countUnsyncedLocalRows,
  discardLocalChange,
  getLocalOwnerId,
  LOCAL_WIPE_TABLES,
  setLocalOwnerId,
  wipeLocalData,
} from "./localChanges";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const ids = async (table: string) => (await rows(`SELECT id FROM ${table} ORDER BY id`)).map((r) => r.id);

beforeEach(async () => {
  fixture.route((driver) => driver);
  for (const table of LOCAL_WIPE_TABLES) await sql(`DELETE FROM ${table}`);
});

async function routineTree(syncedAt: number | null, pending = 1, deletedAt: number | null = null) {
  await sql(
    "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, synced_at, pending_sync, deleted_at) VALUES ('r', 'u', 'R', 1, 1, ?, ?, ?)",
    [syncedAt, pending, deletedAt],
  );
  for (const day of ["d1", "d2"]) {
    await sql(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", created_at, updated_at, synced_at, pending_sync) VALUES (?, 'r', 'D', 0, 1, 1, 5, 0)",
      [day],
    );
    await sql(
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", created_at, updated_at, pending_sync) VALUES (?, ?, 'E', 1, '8', 0, 1, 1, 1)",
      [`${day}-e`, day],
    );
    await sql("INSERT INTO exercise_sets (id, exercise_id, set_number, reps) VALUES (?, ?, 1, '8')", [`${day}-s`, `${day}-e`]);
  }
  for (const [table, id] of [["routines", "r"], ["exercises", "d1-e"], ["exercise_sets", "d2-s"]]) {
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES (?, ?, 10, 1)", [table, id]);
  }
}

describe("discardLocalChange", () => {
  it("removes a never-synced routine with its days, exercises, sets and their dead letters", async () => {
    await routineTree(null);
    await discardLocalChange("routines", "r");
    for (const table of ["routines", "routine_days", "exercises", "exercise_sets", "sync_dead_letters"]) {
      expect(await rows(`SELECT * FROM ${table}`)).toEqual([]);
    }
  });

  it("brings back a synced routine's local delete and keeps its days", async () => {
    await routineTree(5, 1, 99);
    await discardLocalChange("routines", "r");
    expect(await rows("SELECT pending_sync, deleted_at FROM routines")).toEqual([{ pending_sync: 0, deleted_at: null }]);
    expect(await ids("routine_days")).toEqual(["d1", "d2"]);
    expect(await rows("SELECT row_id FROM sync_dead_letters ORDER BY row_id")).toEqual([{ row_id: "d1-e" }, { row_id: "d2-s" }]);
  });

  // Columns the pull never refreshes: only the discard can put the server's values back.
  it.each([
    {
      what: "an invite code's expiry and use limit",
      table: "gym_invite_codes",
      insert:
        "INSERT INTO gym_invite_codes (id, gym_id, code, created_by, expires_at, max_uses, current_uses, created_at, synced_at) " +
        "VALUES ('row', 'g', 'ABC123', 'u', 1000, 5, 2, 1, 1)",
      edit: "UPDATE gym_invite_codes SET expires_at = 9000, max_uses = 50, pending_sync = 1 WHERE id = 'row'",
      columns: "expires_at, max_uses, current_uses",
      server: { expires_at: 1000, max_uses: 5, current_uses: 2 },
    },
    {
      what: "a class's series link and notes",
      table: "gym_class_instances",
      insert:
        "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, notes, created_at, updated_at, synced_at) " +
        "VALUES ('row', 'series-1', 'g', 'Yoga', '2026-03-09', '18:30', 60, 'Mats', 1, 1, 1)",
      edit: "UPDATE gym_class_instances SET template_id = NULL, notes = 'None', pending_sync = 1 WHERE id = 'row'",
      columns: "template_id, notes",
      server: { template_id: "series-1", notes: "Mats" },
    },
  ])("puts back the server's values of $what", async ({ table, insert, edit, columns, server }) => {
    await sql(insert);
    await sql(edit);
    await discardLocalChange(table, "row");
    expect(await rows(`SELECT ${columns}, pending_sync FROM ${table}`)).toEqual([{ ...server, pending_sync: 0 }]);
    expect(await rows("SELECT row_id FROM sync_push_bases")).toEqual([]);
  });

  it("only resets a never-synced gym", async () => {
    await sql("INSERT INTO gyms (id, name, created_at, updated_at, pending_sync) VALUES ('g', 'G', 1, 1, 1)");
    await discardLocalChange("gyms", "g");
    expect(await rows("SELECT id, pending_sync FROM gyms")).toEqual([{ id: "g", pending_sync: 0 }]);
  });

  it("of a row that no longer exists removes only its dead letter", async () => {
    await sql("INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES ('gym_finances', 'x', 10, 1), ('gym_finances', 'y', 10, 1)");
    await discardLocalChange("gym_finances", "x");
    expect(await rows("SELECT row_id FROM sync_dead_letters")).toEqual([{ row_id: "y" }]);
  });

  it("refuses a table outside the synced tables before touching the database", async () => {
    const before = fixture.driver().requests.length;
    await expect(discardLocalChange("sync_rpc_queue", "x")).rejects.toThrow("Invalid sync table: sync_rpc_queue");
    expect(fixture.driver().requests.length).toBe(before);
  });
});

describe("countUnsyncedLocalRows", () => {
  it("counts pending rows over every synced table, given-up ones included", async () => {
    expect(await countUnsyncedLocalRows()).toBe(0);
    await routineTree(null);
    expect(await countUnsyncedLocalRows()).toBe(3);
  });

  it("answers null, not zero, when a table is missing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fixture.route((driver) => ({
      invoke: (command, args) =>
        String(args.query ?? "").includes("UNION ALL")
          ? Promise.reject(new Error("no such table: gym_services"))
          : driver.invoke(command, args),
    }));
    expect(await countUnsyncedLocalRows()).toBeNull();
  });
});

describe("owner and wipe", () => {
  it("stores, replaces and reads the owner; a wipe removes it", async () => {
    expect(await getLocalOwnerId()).toBeNull();
    await setLocalOwnerId("u1");
    await setLocalOwnerId("u2");
    expect(await getLocalOwnerId()).toBe("u2");
    await wipeLocalData();
    expect(await getLocalOwnerId()).toBeNull();
  });

  it("empties user tables, keeps local_backfills and the schema", async () => {
    await routineTree(null);
    await sql("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q', 'f', '{}', 1)");
    const backfills = await rows("SELECT * FROM local_backfills");
    await wipeLocalData();
    for (const table of ["routines", "exercise_sets", "sync_rpc_queue", "sync_dead_letters"]) {
      expect(await rows(`SELECT * FROM ${table}`)).toEqual([]);
    }
    expect(await rows("SELECT * FROM local_backfills")).toEqual(backfills);
  });

  it("tries every table and then fails with the first error", async () => {
    await routineTree(null);
    fixture.route((driver) => ({
      invoke: (command, args) =>
        args.query === "DELETE FROM gyms" ? Promise.reject(new Error("database is locked")) : driver.invoke(command, args),
    }));
    await expect(wipeLocalData()).rejects.toThrow("database is locked");
    expect(await rows("SELECT * FROM exercise_sets")).toEqual([]);
  });
});
