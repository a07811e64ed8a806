import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, type DatabaseHandle } from "./database";
import { __resetInitializationForTests, initializeDatabase } from "./initialize";
import { backfillRoutineDayWeekday, WEEKDAY_BACKFILL_FAILED } from "./weekdayBackfill";

useFreshLocalDatabase();

let db: DatabaseHandle;

// Days as an install holds them before its first start with the weekday column.
const DAYS: [string, number | null][] = [
  ["  Martes  ", 2],
  ["day-0", 1],
  ["day-3", 4],
  ["day-6", 0],
  ["day-7", null],
  ["Leg day", null],
  ["Miércoles", 3],
  ["MIÉRCOLES", null],
  ["LUNEDÌ", null],
  ["SUNDAY", 0],
  ["sabato", 6],
  ["domenica", 0],
];

const weekdayOf = async (id: string) =>
  (await db.select<{ weekday: number | null }>("SELECT weekday FROM routine_days WHERE id = ?", [id]))[0]?.weekday;

async function insertDay(id: string, dayName: string, weekday?: number) {
  if (weekday === undefined) {
    await db.execute(
      `INSERT INTO routine_days (id, routine_id, day_name, "order", created_at, updated_at) VALUES (?, 'r1', ?, 1, 0, 0)`,
      [id, dayName],
    );
  } else {
    await db.execute(
      `INSERT INTO routine_days (id, routine_id, day_name, weekday, "order", created_at, updated_at) VALUES (?, 'r1', ?, ?, 1, 0, 0)`,
      [id, dayName, weekday],
    );
  }
}

beforeAll(async () => {
  db = await getDatabase();
  const columns = await db.select<{ name: string }>("SELECT name FROM pragma_table_info('routine_days')");
  expect(columns.map((c) => c.name)).not.toContain("weekday");
  for (const [index, [dayName]] of DAYS.entries()) await insertDay(`day${index}`, dayName);
  expect(await initializeDatabase()).toBe(true);
});

afterEach(() => vi.restoreAllMocks());

describe("the weekday upgrade on a first start", () => {
  it.each(DAYS.map(([name, weekday], index) => ({ name, weekday, index })))(
    "fills $name with $weekday",
    async ({ weekday, index }) => {
      expect(await weekdayOf(`day${index}`)).toBe(weekday);
    },
  );

  it("adds the column at the end and records the upgrade once", async () => {
    const columns = await db.select<{ name: string }>("SELECT name FROM pragma_table_info('routine_days')");
    expect(columns.at(-1)?.name).toBe("weekday");
    const marker = await db.select("SELECT name FROM local_backfills");
    expect(marker).toEqual([{ name: "routine_days.weekday" }]);
  });
});

describe("later starts", () => {
  it("find the marker and run no UPDATE, even for new days without a weekday", async () => {
    await insertDay("late", "day-0");
    const statements: string[] = [];
    const ok = await backfillRoutineDayWeekday(
      (query, values) => {
        statements.push(query);
        return db.execute(query, values);
      },
      (query, values) => db.select(query, values),
    );
    expect(ok).toBe(true);
    expect(statements.some((s) => /^\s*UPDATE/i.test(s))).toBe(false);
    expect(await weekdayOf("late")).toBeNull();
  });

  it("leave initializeDatabase working when the column already exists", async () => {
    __resetInitializationForTests();
    const logged = vi.spyOn(console, "error");
    await expect(initializeDatabase()).resolves.toBe(true);
    expect(logged).not.toHaveBeenCalled();
  });
});

describe("a failing upgrade", () => {
  it("reports its message, answers false and fills on the next run, only where weekday is NULL", async () => {
    await db.execute("DELETE FROM local_backfills");
    await insertDay("kept", "day-0", 5);
    const report = vi.fn();
    const ok = await backfillRoutineDayWeekday(
      async (query, values) => {
        if (/^\s*UPDATE/i.test(query)) throw new Error("disk I/O error");
        return db.execute(query, values);
      },
      (query, values) => db.select(query, values),
      report,
    );
    expect(ok).toBe(false);
    expect(report).toHaveBeenCalledWith(WEEKDAY_BACKFILL_FAILED, expect.objectContaining({ message: "disk I/O error" }));
    expect(WEEKDAY_BACKFILL_FAILED).toBe("[routine_days.weekday] local upgrade failed; retrying on next start");
    expect(await db.select("SELECT name FROM local_backfills")).toEqual([]);

    await expect(
      backfillRoutineDayWeekday(
        (query, values) => db.execute(query, values),
        (query, values) => db.select(query, values),
        report,
      ),
    ).resolves.toBe(true);
    expect(report).toHaveBeenCalledTimes(1);
    expect(await weekdayOf("late")).toBe(1);
    expect(await weekdayOf("kept")).toBe(5);
  });

  it("fails on a column error other than a duplicate column", async () => {
    const report = vi.fn();
    const ok = await backfillRoutineDayWeekday(
      async (query, values) => {
        if (query.startsWith("ALTER")) throw new Error("database is locked");
        return db.execute(query, values);
      },
      (query, values) => db.select(query, values),
      report,
    );
    expect(ok).toBe(false);
    expect(report).toHaveBeenCalledOnce();
  });

  it("takes a duplicate-column error in any letter case as already done", async () => {
    const ok = await backfillRoutineDayWeekday(
      async (query, values) => {
        if (query.startsWith("ALTER")) throw new Error("SQL logic error: DUPLICATE COLUMN name: weekday");
        return db.execute(query, values);
      },
      (query, values) => db.select(query, values),
      () => {
        throw new Error("must not report");
      },
    );
    expect(ok).toBe(true);
  });
});
