// One week of a busy agenda (snapshot load, agenda list, free slots of every practitioner and day) against the
// same table reads done directly on the SQL plugin. Run by scripts/bench/agenda-week.
import { expect, it } from "vitest";
import { startSqlDriver, type SqlDriver } from "../test/sqlDriver";
import { readSelectTable, rowObjects } from "../src/native/sql";

const PRACTITIONERS = 20;
const APPOINTMENTS = 2_000;
const SEATS = 5_000;
const ROUNDS = 5;
const GYM = "bench-gym";
const ZONE = "Europe/Rome";
const WEEK = "2027-03-01";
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

async function insertMany(driver: SqlDriver, head: string, width: number, rows: unknown[][]): Promise<void> {
  const placeholders = `(${Array.from({ length: width }, () => "?").join(", ")})`;
  for (let at = 0; at < rows.length; at += 100) {
    const batch = rows.slice(at, at + 100);
    await run(driver, `${head} VALUES ${batch.map(() => placeholders).join(", ")}`, batch.flat());
  }
}

const DIRECT_READS = [
  "SELECT * FROM gym_services WHERE gym_id = ?",
  "SELECT * FROM gym_service_practitioners WHERE gym_id = ? AND deleted_at IS NULL",
  "SELECT * FROM gym_practitioner_availability WHERE gym_id = ? AND deleted_at IS NULL",
  "SELECT * FROM gym_practitioner_time_off WHERE gym_id = ? AND deleted_at IS NULL",
  "SELECT * FROM gym_service_patients WHERE gym_id = ?",
  "SELECT * FROM gym_service_appointments WHERE gym_id = ?",
  "SELECT * FROM gym_service_attendees WHERE gym_id = ?",
  "SELECT * FROM gym_service_packs WHERE gym_id = ?",
  "SELECT profile_id, role, status FROM gym_memberships WHERE gym_id = ? AND deleted_at IS NULL",
  "SELECT timezone, currency, practitioners_can_collect_payments FROM gyms WHERE id = ?",
  "SELECT id, name, is_default FROM finance_categories WHERE gym_id = ? AND type = 'income' AND archived = 0",
  "SELECT p.id, p.full_name, p.email, p.phone FROM profiles p JOIN gym_memberships m ON m.profile_id = p.id WHERE m.gym_id = ?",
];

async function seed(driver: SqlDriver): Promise<void> {
  const t = Math.floor(Date.parse("2027-01-01T00:00:00Z") / 1000);
  await run(driver, "INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at, pending_sync) VALUES (?, 'Bench', 'EUR', ?, ?, ?, 0)", [GYM, ZONE, t, t]);
  const pracs = Array.from({ length: PRACTITIONERS }, (_, i) => `prac-${i}`);
  await insertMany(driver, "INSERT INTO profiles (id, email, full_name, created_at)", 4, pracs.map((p) => [p, `${p}@bench.test`, `Practitioner ${p}`, t]));
  await insertMany(
    driver,
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at)",
    8,
    pracs.map((p) => [`ms-${p}`, GYM, p, "practitioner", "active", t, t, t]),
  );
  for (const [id, kind, capacity] of [["svc-1", "individual", 1], ["svc-2", "group", 4]] as const) {
    await run(
      driver,
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at, pending_sync) VALUES (?, ?, ?, ?, 50, 40, 'EUR', ?, 1, ?, ?, 0)",
      [id, GYM, id, kind, capacity, t, t],
    );
  }
  await insertMany(
    driver,
    "INSERT INTO gym_service_practitioners (id, gym_id, service_id, practitioner_id, created_at, pending_sync)",
    6,
    pracs.flatMap((p) => ["svc-1", "svc-2"].map((s) => [`as-${p}-${s}`, GYM, s, p, t, 0])),
  );
  await insertMany(
    driver,
    "INSERT INTO gym_practitioner_availability (id, gym_id, practitioner_id, weekday, start_time, end_time, created_at, updated_at, pending_sync)",
    9,
    pracs.flatMap((p) => [1, 2, 3, 4, 5].flatMap((d) => [[`w-${p}-${d}a`, GYM, p, d, "08:00", "13:00", t, t, 0], [`w-${p}-${d}b`, GYM, p, d, "14:00", "19:00", t, t, 0]])),
  );
  const wed = Math.floor(Date.parse(`2027-03-03T13:00:00Z`) / 1000);
  await insertMany(
    driver,
    "INSERT INTO gym_practitioner_time_off (id, gym_id, practitioner_id, starts_at, ends_at, created_at, updated_at, pending_sync)",
    8,
    pracs.map((p) => [`off-${p}`, GYM, p, wed, wed + 7200, t, t, 0]),
  );
  await insertMany(
    driver,
    "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_at, updated_at, pending_sync)",
    7,
    Array.from({ length: 1000 }, (_, i) => [`pat-${i}`, GYM, `Patient ${i}`, "555-0100", t, t, 0]),
  );
  // Four weeks from the benchmarked Monday, weekdays only, five sessions a practitioner a day.
  const appointments: unknown[][] = [];
  for (let n = 0; n < APPOINTMENTS; n += 1) {
    const prac = n % PRACTITIONERS;
    const slot = Math.floor(n / PRACTITIONERS);
    const day = Math.floor(slot / 5);
    const week = Math.floor(day / 5);
    const date = new Date(Date.parse(`${WEEK}T00:00:00Z`) + (week * 7 + (day % 5)) * 86_400_000);
    const start = Math.floor(date.getTime() / 1000) + (7 + (slot % 5)) * 3600;
    appointments.push([`ap-${n}`, GYM, n % 2 ? "svc-2" : "svc-1", `prac-${prac}`, start, start + 3000, n % 2 ? 4 : 1, 40, "EUR", "scheduled", t, t]);
  }
  await insertMany(
    driver,
    "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, capacity, price, currency, status, created_at, updated_at)",
    12,
    appointments,
  );
  await insertMany(
    driver,
    "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, status, booked_at, created_at, updated_at)",
    8,
    Array.from({ length: SEATS }, (_, n) => [`seat-${n}`, GYM, `ap-${n % APPOINTMENTS}`, `pat-${n % 1000}`, "booked", t, t, t]),
  );
  await insertMany(
    driver,
    "INSERT INTO gym_service_packs (id, gym_id, patient_id, service_id, sessions_total, sessions_used, price, currency, created_at, updated_at)",
    10,
    Array.from({ length: 300 }, (_, n) => [`pack-${n}`, GYM, `pat-${n}`, n % 2 ? "svc-1" : null, 10, n % 10, 300, "EUR", t, t]),
  );
}

it.runIf(process.env.KORVANE_AGENDA_BENCH === "1")("one week of an agenda with 20 practitioners, 2,000 appointments and 5,000 seats", async () => {
  const driver = await startSqlDriver();
  const { setInvokeTransport } = await import("../src/native/invoke");
  setInvokeTransport(driver);
  const { initializeDatabase } = await import("../src/lib/db");
  expect(await initializeDatabase()).toBe(true);
  const { loadServicesSnapshot } = await import("../src/domains/services/servicesSnapshot");
  const { agendaItems } = await import("../src/domains/services/agenda/agendaItems");
  const { freeSlots } = await import("../src/domains/services/availability/freeSlots");
  const { weekDateKeys, zonedWallTimeToInstant } = await import("../src/lib/time/zonedTime");
  await seed(driver);

  const days = weekDateKeys(WEEK);
  const from = zonedWallTimeToInstant(WEEK, "00:00", ZONE);
  const to = zonedWallTimeToInstant("2027-03-08", "00:00", ZONE);
  const storeTimes: number[] = [];
  const directTimes: number[] = [];
  const slotTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    let t = performance.now();
    const snapshot = await loadServicesSnapshot(GYM);
    const items = agendaItems(snapshot, { from, to, practitionerId: null });
    const slotStart = performance.now();
    let offered = 0;
    for (const entry of snapshot.staff) {
      const p = entry.profileId;
      const windows = snapshot.availability.filter((w) => w.practitionerId === p);
      const timeOff = snapshot.timeOff.filter((o) => o.practitionerId === p);
      const busy = snapshot.appointments.filter((a) => a.practitionerId === p && a.status !== "cancelled");
      for (const dateKey of days) offered += freeSlots({ dateKey, zone: ZONE, durationMin: 50, windows, timeOff, busy }).length;
    }
    const end = performance.now();
    storeTimes.push(end - t);
    slotTimes.push((end - slotStart) / (PRACTITIONERS * days.length));
    expect(items).toHaveLength(500);
    expect(offered).toBeGreaterThan(0);

    t = performance.now();
    const read = await Promise.all(DIRECT_READS.map((q) => select(driver, q, [GYM])));
    directTimes.push(performance.now() - t);
    expect(read[5]).toHaveLength(APPOINTMENTS);
  }
  const storeMs = median(storeTimes);
  const directMs = median(directTimes);
  console.log(
    `agenda week (${PRACTITIONERS} practitioners, ${APPOINTMENTS} appointments, ${SEATS} seats; median of ${ROUNDS}): ` +
      `snapshot + agenda + free slots ${storeMs.toFixed(1)} ms, direct reads ${directMs.toFixed(1)} ms, ` +
      `ratio ${(storeMs / directMs).toFixed(2)} (goal < 2); free slots of one day ${median(slotTimes).toFixed(3)} ms per practitioner (goal < 1)`,
  );
  await driver.stop();
});
