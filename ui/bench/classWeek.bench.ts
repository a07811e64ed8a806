// Opening a week of a big timetable (materialise, load, seat counts) through the class store, against the
// same reads and inserts done directly on the SQL plugin. Run by scripts/bench/class-week.
import { expect, it } from "vitest";
import { startSqlDriver, type SqlDriver } from "../test/sqlDriver";
import { readSelectTable, rowObjects } from "../src/native/sql";

const SERIES = 200;
const BOOKINGS = 5_000;
const ROUNDS = 5;
const GYM = "bench-gym";
const WEEK = "2027-03-01";
const TODAY = "2027-02-24";
const DB = "sqlite:trelnock-gym.db";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function run(driver: SqlDriver, query: string, values: unknown[] = []): Promise<unknown> {
  return driver.invoke("plugin:sql|execute", { db: DB, query, values });
}

async function select(driver: SqlDriver, query: string, values: unknown[] = []): Promise<Record<string, unknown>[]> {
  return rowObjects(readSelectTable(await driver.invoke("plugin:sql|select", { db: DB, query, values })));
}

function addDays(key: string, days: number): string {
  const [y, m, d] = key.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

/** What a direct implementation does: read series and week, insert each missing class, read back, count seats. */
async function openWeekDirectly(driver: SqlDriver, instanceId: (templateId: string, date: string) => string): Promise<number> {
  const templates = await select(driver, "SELECT * FROM gym_class_templates WHERE gym_id = ? AND deleted_at IS NULL AND is_active = 1 ORDER BY day_of_week, start_time", [GYM]);
  const weekEnd = addDays(WEEK, 6);
  const existing = await select(driver, "SELECT template_id FROM gym_class_instances WHERE gym_id = ? AND date >= ? AND date <= ?", [GYM, WEEK, weekEnd]);
  const done = new Set(existing.map((row) => row.template_id));
  const now = Math.floor(Date.now() / 1000);
  for (const t of templates) {
    if (done.has(t.id)) continue;
    const date = addDays(WEEK, Number(t.day_of_week));
    await run(
      driver,
      "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, instructor_id, instructor_name, location, max_capacity, status, notes, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'scheduled', NULL, ?, ?, 1)",
      [instanceId(String(t.id), date), t.id, GYM, t.name, date, t.start_time, t.duration_min, t.instructor_id, t.instructor_name, t.location, t.max_capacity, now, now],
    );
  }
  const week = await select(driver, "SELECT * FROM gym_class_instances WHERE gym_id = ? AND date >= ? AND date <= ? ORDER BY date, start_time", [GYM, WEEK, weekEnd]);
  const ids = week.map((row) => row.id);
  await select(
    driver,
    `SELECT instance_id, COUNT(*) AS n FROM gym_class_bookings WHERE status IN ('booked', 'attended') AND instance_id IN (${ids.map(() => "?").join(", ")}) GROUP BY instance_id`,
    ids,
  );
  return week.length;
}

it.runIf(process.env.KORVANE_CLASS_BENCH === "1")("opening a week of 200 weekly series with 5,000 bookings", async () => {
  const driver = await startSqlDriver();
  const { setInvokeTransport } = await import("../src/native/invoke");
  setInvokeTransport(driver);
  const { initializeDatabase, classInstanceId } = await import("../src/lib/db");
  expect(await initializeDatabase()).toBe(true);
  const { createClassStore } = await import("../src/domains/classes/classStore");
  const { dateKeyToLocalDate } = await import("../src/domains/classes/classDates");

  for (let i = 0; i < SERIES; i += 1) {
    await run(
      driver,
      "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, location, max_capacity, is_active, class_type, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, ?, ?, ?, 60, 'Room', 30, 1, 'group', 1, 1, 0)",
      [`t-${i}`, GYM, `Class ${i}`, i % 7, `${String(6 + (i % 14)).padStart(2, "0")}:00`],
    );
  }
  const statuses = ["booked", "booked", "attended", "no_show", "cancelled"];
  for (let i = 0; i < BOOKINGS; i += 250) {
    const batch = Array.from({ length: 250 }, (_, k) => i + k);
    await run(
      driver,
      `INSERT INTO gym_class_bookings (id, instance_id, profile_id, status, booked_at, created_at, updated_at) VALUES ${batch.map(() => "(?, ?, ?, ?, 1, 1, 1)").join(", ")}`,
      batch.flatMap((n) => {
        const t = n % SERIES;
        return [`b-${n}`, classInstanceId(`t-${t}`, addDays(WEEK, t % 7)), `p-${n}`, statuses[n % statuses.length]];
      }),
    );
  }

  const storeTimes: number[] = [];
  const directTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await run(driver, "DELETE FROM gym_class_instances");
    const store = createClassStore({ role: () => "owner", today: () => TODAY, syncAfterWrite: async () => {}, scheduleAfterUndoWindow: () => undefined });
    let t = performance.now();
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(WEEK));
    storeTimes.push(performance.now() - t);
    const shown = store.getState().instancesByWeek[WEEK];
    expect(shown).toHaveLength(SERIES);
    expect(shown.reduce((sum, instance) => sum + instance.bookedCount, 0)).toBe((BOOKINGS * 3) / 5);

    await run(driver, "DELETE FROM gym_class_instances");
    t = performance.now();
    expect(await openWeekDirectly(driver, classInstanceId)).toBe(SERIES);
    directTimes.push(performance.now() - t);
  }
  const storeMs = median(storeTimes);
  const directMs = median(directTimes);
  console.log(
    `open a week (${SERIES} weekly series, ${BOOKINGS} bookings; median of ${ROUNDS}): class store ${storeMs.toFixed(1)} ms, ` +
      `direct reads + inserts ${directMs.toFixed(1)} ms, store/direct ${(storeMs / directMs).toFixed(2)} (goal < 2)`,
  );
  await driver.stop();
});
