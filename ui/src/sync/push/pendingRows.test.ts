// Push state of mirrored rows: the table-name guard, pending flags, tombstones and clearing after a push.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import {
  clearPendingSync,
  clearPendingSyncIfUnchanged,
  deadLetterRow,
  getDeadLetteredRows,
  getPendingSync,
  hardDeleteRow,
  markPendingSync,
  markPendingSyncMany,
  markRowAttempt,
  retryDeadLetteredRows,
} from "./pendingRows";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const nowSeconds = () => Math.floor(Date.now() / 1000);

async function insertCategory(id: string, pending: 0 | 1, name = "Dues") {
  await sql(
    "INSERT INTO finance_categories (id, gym_id, name, type, created_at, pending_sync) VALUES (?, 'g1', ?, 'income', ?, ?)",
    [id, name, nowSeconds(), pending],
  );
}

async function insertRoutine(id: string, deletedAt: number | null) {
  await sql(
    "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, pending_sync, deleted_at) VALUES (?, 'u1', 'g1', 'R', ?, ?, 1, ?)",
    [id, nowSeconds(), nowSeconds(), deletedAt],
  );
}

const pendingIds = async (table: string) => (await getPendingSync(table)).map((r) => r.id).sort();
const deadLetter = async (id: string) =>
  (await rows("SELECT attempts, dead_at, last_error FROM sync_dead_letters WHERE row_id = ?", [id]))[0] ?? null;

beforeEach(async () => {
  await sql("DELETE FROM finance_categories");
  await sql("DELETE FROM routines");
  await sql("DELETE FROM sync_dead_letters");
});

describe("table-name guard", () => {
  it.each([
    ["markPendingSync", () => markPendingSync("sync_rpc_queue", "x")],
    ["markPendingSyncMany", () => markPendingSyncMany("sync_rpc_queue", ["x"])],
    ["clearPendingSync", () => clearPendingSync("gym_class_bookings", "x")],
    ["getPendingSync", () => getPendingSync("profiles; DROP TABLE gyms")],
    ["hardDeleteRow", () => hardDeleteRow("local_meta", "x")],
    ["markRowAttempt", () => markRowAttempt("professional_clients", "x")],
    ["deadLetterRow", () => deadLetterRow("nope", "x", new Error("e"))],
    ["clearPendingSyncIfUnchanged", () => clearPendingSyncIfUnchanged("nope", { id: "x" })],
  ])("%s refuses a table outside the synced list, even where errors are swallowed", async (_name, call) => {
    await expect(call()).rejects.toThrow(/^Invalid sync table: /);
  });

  it("retryDeadLetteredRows with one unknown table deletes nothing", async () => {
    await insertCategory("c1", 1);
    await markRowAttempt("finance_categories", "c1");
    await deadLetterRow("finance_categories", "c1", new Error("bad"));
    await expect(
      retryDeadLetteredRows([
        { table: "finance_categories", rowId: "c1" },
        { table: "bogus", rowId: "c1" },
      ]),
    ).rejects.toThrow("Invalid sync table: bogus");
    expect(await getDeadLetteredRows()).toHaveLength(1);
  });
});

describe("row push states", () => {
  it("a given-up row is no longer offered; an edit brings it back with a fresh count", async () => {
    await insertCategory("c1", 1);
    await insertCategory("c2", 1);
    expect(await markRowAttempt("finance_categories", "c1")).toBe(1);
    expect(await markRowAttempt("finance_categories", "c1")).toBe(2);
    await deadLetterRow("finance_categories", "c1", { code: "22P02", message: "invalid input syntax" });
    expect(await pendingIds("finance_categories")).toEqual(["c2"]);
    expect(await deadLetter("c1")).toMatchObject({ attempts: 2, last_error: "invalid input syntax" });

    await markPendingSync("finance_categories", "c1");
    expect(await pendingIds("finance_categories")).toEqual(["c1", "c2"]);
    expect(await deadLetter("c1")).toBeNull();
    expect(await markRowAttempt("finance_categories", "c1")).toBe(1);
  });

  it("markPendingSyncMany marks each row given pending and drops its record, and leaves the others", async () => {
    for (const id of ["c1", "c2", "c3"]) {
      await insertCategory(id, 0);
      await markRowAttempt("finance_categories", id);
    }
    await deadLetterRow("finance_categories", "c1", new Error("bad"));
    await markPendingSyncMany("finance_categories", ["c1", "c2"]);
    expect(await pendingIds("finance_categories")).toEqual(["c1", "c2"]);
    expect(await deadLetter("c1")).toBeNull();
    expect(await deadLetter("c2")).toBeNull();
    expect(await deadLetter("c3")).toMatchObject({ attempts: 1 });
  });

  it("clearPendingSync marks the row in step and drops its record", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.UTC(2025, 0, 1));
    await insertCategory("c1", 1);
    await markRowAttempt("finance_categories", "c1");
    await clearPendingSync("finance_categories", "c1");
    expect(await rows("SELECT pending_sync, synced_at FROM finance_categories WHERE id = 'c1'")).toEqual([
      { pending_sync: 0, synced_at: Date.UTC(2025, 0, 1) },
    ]);
    expect(await deadLetter("c1")).toBeNull();
  });

  it("hardDeleteRow removes the row and its record", async () => {
    await insertCategory("c1", 1);
    await markRowAttempt("finance_categories", "c1");
    await hardDeleteRow("finance_categories", "c1");
    expect(await rows("SELECT id FROM finance_categories")).toEqual([]);
    expect(await deadLetter("c1")).toBeNull();
  });

  it("hardDeleteRow of a routine takes its days, exercises and sets with it, as the server does, and nothing else", async () => {
    const ts = nowSeconds();
    for (const routine of ["r1", "r2"]) {
      await insertRoutine(routine, ts);
      await sql("INSERT INTO routine_days (id, routine_id, day_name, \"order\", created_at, updated_at) VALUES (?, ?, 'Legs', 0, ?, ?)", [`${routine}-d`, routine, ts, ts]);
      await sql(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", created_at, updated_at) VALUES (?, ?, 'Squat', 3, '5', 0, ?, ?)",
        [`${routine}-e`, `${routine}-d`, ts, ts],
      );
      await sql("INSERT INTO exercise_sets (id, exercise_id, set_number, reps) VALUES (?, ?, 1, '5')", [`${routine}-s`, `${routine}-e`]);
    }
    await hardDeleteRow("routines", "r1");
    for (const table of ["routines", "routine_days", "exercises", "exercise_sets"]) {
      expect((await rows(`SELECT id FROM ${table}`)).map((r) => String(r.id).slice(0, 2)), table).toEqual(["r2"]);
    }
  });

  it("deadLetterRow on a row without a record changes nothing; a JSON text is kept for plain values", async () => {
    await deadLetterRow("finance_categories", "ghost", new Error("x"));
    expect(await rows("SELECT * FROM sync_dead_letters")).toEqual([]);
    await markRowAttempt("finance_categories", "c9");
    await deadLetterRow("finance_categories", "c9", { code: "42501" });
    expect((await deadLetter("c9"))?.last_error).toBe('{"code":"42501"}');
  });

  it("retry only releases given-up rows; a row still counting keeps its record", async () => {
    await insertCategory("dead", 1);
    await insertCategory("counting", 1);
    await markRowAttempt("finance_categories", "dead");
    await deadLetterRow("finance_categories", "dead", new Error("bad"));
    await markRowAttempt("finance_categories", "counting");
    await retryDeadLetteredRows([
      { table: "finance_categories", rowId: "dead" },
      { table: "finance_categories", rowId: "counting" },
    ]);
    expect(await deadLetter("dead")).toBeNull();
    expect(await deadLetter("counting")).toMatchObject({ attempts: 1, dead_at: null });
  });

  it("lists given-up rows newest first", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    for (const [id, at] of [["old", 1000], ["new", 5000]] as const) {
      vi.setSystemTime(at);
      await markRowAttempt("routines", id);
      await deadLetterRow("routines", id, new Error(`${id} failed`));
    }
    expect(await getDeadLetteredRows()).toEqual([
      { table: "routines", rowId: "new", lastError: "new failed", attempts: 1, deadAt: new Date(5000) },
      { table: "routines", rowId: "old", lastError: "old failed", attempts: 1, deadAt: new Date(1000) },
    ]);
  });

  it("logs a database error; a failed read or hard delete is not taken as empty or done", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await sql("ALTER TABLE finance_categories RENAME TO finance_categories_away");
    try {
      await expect(markPendingSync("finance_categories", "c1")).resolves.toBeUndefined();
      await expect(getPendingSync("finance_categories")).rejects.toThrow();
      await expect(hardDeleteRow("finance_categories", "c1")).rejects.toThrow();
    } finally {
      await sql("ALTER TABLE finance_categories_away RENAME TO finance_categories");
    }
    expect(log).toHaveBeenCalledWith("[gym-desktop/db] markPendingSync(finance_categories, c1) failed:", expect.anything());
    expect(log).toHaveBeenCalledWith("[gym-desktop/db] getPendingSync(finance_categories) failed:", expect.anything());
    expect(log).toHaveBeenCalledWith("[gym-desktop/db] hardDeleteRow(finance_categories, c1) failed:", expect.anything());
  });
});

describe("tombstones of undoable tables", () => {
  it("are held back inside the undo window and offered after it; other tables at once", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const deletedAt = 1_714_564_800;
    vi.setSystemTime(deletedAt * 1000);
    await insertRoutine("r-deleted", deletedAt);
    await insertRoutine("r-edited", null);
    await sql(
      "INSERT INTO gym_class_instances (id, gym_id, name, date, start_time, duration_min, created_at, updated_at, pending_sync, deleted_at) VALUES ('ci', 'g1', 'Y', '2025-01-01', '10:00', 60, 0, 0, 1, ?)",
      [deletedAt],
    );
    vi.setSystemTime(deletedAt * 1000 + 7000);
    expect(await pendingIds("routines")).toEqual(["r-edited"]);
    expect(await pendingIds("gym_class_instances")).toEqual(["ci"]);
    vi.setSystemTime(deletedAt * 1000 + 8000);
    expect(await pendingIds("routines")).toEqual(["r-deleted", "r-edited"]);
    await sql("DELETE FROM gym_class_instances");
  });
});

describe("clearPendingSyncIfUnchanged", () => {
  it("clears a row that still equals what was sent", async () => {
    await insertCategory("c1", 1);
    await markRowAttempt("finance_categories", "c1");
    const [sent] = await getPendingSync("finance_categories");
    await expect(clearPendingSyncIfUnchanged("finance_categories", sent)).resolves.toBe(true);
    expect(await rows("SELECT pending_sync FROM finance_categories WHERE id = 'c1'")).toEqual([{ pending_sync: 0 }]);
    expect(await deadLetter("c1")).toBeNull();
  });

  it.each([
    ["an edited value", "UPDATE finance_categories SET name = 'Dues 2', pending_sync = 1 WHERE id = 'c1'"],
    ["an edit of another column", "UPDATE finance_categories SET sort_order = 4, pending_sync = 1 WHERE id = 'c1'"],
    ["a deleted row", "DELETE FROM finance_categories WHERE id = 'c1'"],
  ])("leaves the row pending after %s", async (_label, edit) => {
    await insertCategory("c1", 1);
    const [sent] = await getPendingSync("finance_categories");
    await sql(edit);
    await expect(clearPendingSyncIfUnchanged("finance_categories", sent)).resolves.toBe(false);
    const left = await rows("SELECT pending_sync FROM finance_categories WHERE id = 'c1'");
    expect(left.every((r) => r.pending_sync === 1)).toBe(true);
  });

  it("compares null columns and the quoted order column", async () => {
    await sql(
      "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", created_at, updated_at, pending_sync) VALUES ('d1', 'r1', 'day-1', NULL, 2, 0, 0, 1)",
    );
    const [sent] = await getPendingSync("routine_days");
    await sql("UPDATE routine_days SET \"order\" = 3 WHERE id = 'd1'");
    await expect(clearPendingSyncIfUnchanged("routine_days", sent)).resolves.toBe(false);
    await expect(clearPendingSyncIfUnchanged("routine_days", { ...sent, order: 3 })).resolves.toBe(true);
    await sql("DELETE FROM routine_days");
  });

  it("refuses a column name that is not a plain identifier", async () => {
    await expect(clearPendingSyncIfUnchanged("finance_categories", { id: "c1", 'name" = name OR "1': 1 })).rejects.toThrow(
      /^Invalid column name/,
    );
  });
});
