// A first full pull of a large gym into an empty mirror and a second one on the full mirror, each right after
// its floor (SQLite's C API, one transaction), with a second gym of the same size in the same database;
// a gym's many routine trees into an empty mirror, right after theirs, and 5,000 routines' trees in one cycle's time;
// then the pull over a mirror whose row writes cost nothing, the same reads one by one, and the writes
// alone against the former statements.
// Run by scripts/bench/sync-pull against a throw-away local backend.
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { expect, it, onTestFinished } from "vitest";
import { startSqlDriver, type SqlDriver } from "../test/sqlDriver";
import { noRealtime } from "../test/syncStack";
import { resetLocalDatabaseModules } from "../test/localDatabase";
import { initializeDatabase } from "../src/lib/db";
import { setInvokeTransport, type InvokeTransport } from "../src/native/invoke";
import { readSelectTable } from "../src/native/sql";
import { writePulledRows, type RowWriter, type ServerRecord } from "../src/sync/pull/pulledRows";
import { createMirrorPull } from "../src/sync/pull/pullMirror";
import { DEFAULT_CYCLE_TIMEOUT_MS } from "../src/sync/engine/syncEngine";
import type { PullReport } from "../src/sync/syncEngineTypes";
import { createPullContext } from "../src/sync/pull/pullContext";
import { readRoutinePieces } from "../src/sync/pull/routinePieces";
import {
  classBookingWriter,
  classInstanceWriter,
  exerciseSetWriter,
  exerciseWriter,
  financeWriter,
  membershipWriter,
  profileWriter,
  routineDayWriter,
  routineWriter,
} from "../src/sync/pull/pullTables";

const MEMBERS = 10_000;
const FINANCES = 20_000;
const INSTANCES = 5_000;
const BOOKINGS = 50_000;
const PAGE = 1000;
// Pulls each paired with a floor measured just before it, so that a machine that speeds up or slows
// down during the run does not put the two on different footings.
const ROUNDS = 5;
const FLOOR_RUNS = 3;
const CHUNK = 100;
// A gym of its own whose routine trees are more than one nested read may carry.
const ROUTINES = 1_500;
const TREE = { days: 4, exercises: 5, sets: 4 };
// A gym with many more routines: its trees must come within one cycle's time.
const MANY_ROUTINES = 5_000;
const ROUTINE_TABLES = ["routines", "routine_days", "exercises", "exercise_sets"];

const dir = process.env.KORVANE_SYNC_BENCH_DIR ?? "";
const port = Number(process.env.KORVANE_SYNC_BENCH_PORT ?? 0);
const url = `http://127.0.0.1:${port}`;
const DB = "sqlite:trelnock-gym.db";

function envFile(): Record<string, string> {
  const values: Record<string, string> = {};
  for (const line of readFileSync(join(dir, "backend.env"), "utf8").split("\n")) {
    const eq = line.indexOf("=");
    if (eq > 0) values[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return values;
}

function psql(script: string): void {
  execFileSync(
    "/usr/lib/postgresql/15/bin/psql",
    ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", join(dir, "run"), "-p", String(port + 1), "-U", "postgres", "-d", "korvane"],
    { input: script, stdio: ["pipe", "ignore", "inherit"] },
  );
}

function seed(gymId: string, ownerId: string, tag: string): void {
  psql(`
    insert into auth.users (id, email)
      select gen_random_uuid(), 'member' || i || '@${tag}.bench.test' from generate_series(1, ${MEMBERS}) i;
    insert into public.gym_memberships (gym_id, profile_id, role, status)
      select '${gymId}', id, 'client', 'active' from auth.users where email like '%@${tag}.bench.test';
    insert into public.gym_finances (gym_id, category_id, amount, currency, recorded_by, transaction_date, source)
      select '${gymId}', (select id from public.finance_categories where gym_id = '${gymId}' and type = 'income' limit 1),
             (i % 90) + 10.5, 'USD', '${ownerId}', date '2025-01-01' + (i % 365), 'manual'
      from generate_series(1, ${FINANCES}) i;
    insert into public.gym_class_instances (gym_id, name, date, start_time, duration_min, status)
      select '${gymId}', 'Class ' || i, date '2025-01-01' + (i % 365), '18:00', 45, 'scheduled'
      from generate_series(1, ${INSTANCES}) i;
    insert into public.gym_class_bookings (instance_id, profile_id, status)
      select i.id, m.profile_id, 'booked'
      from (select id, row_number() over (order by id) - 1 as n from public.gym_class_instances where gym_id = '${gymId}') i
      cross join generate_series(0, ${BOOKINGS / INSTANCES - 1}) k
      join (select profile_id, row_number() over (order by profile_id) - 1 as n
              from public.gym_memberships where gym_id = '${gymId}' and role = 'client') m
        on m.n = (i.n * ${BOOKINGS / INSTANCES} + k) % ${MEMBERS};
    analyze;
  `);
}

function seedRoutines(gymId: string, trainerId: string, count: number): void {
  psql(`
    with r as (
      insert into public.routines (trainer_id, gym_id, name, is_active)
      select '${trainerId}', '${gymId}', 'Plan ' || i, true from generate_series(1, ${count}) i returning id),
    d as (
      insert into public.routine_days (routine_id, day_name, "order")
      select r.id, 'day-' || k, k from r cross join generate_series(1, ${TREE.days}) k returning id),
    e as (
      insert into public.exercises (routine_day_id, name, sets, reps, "order")
      select d.id, 'Exercise ' || k, ${TREE.sets}, '10', k from d cross join generate_series(1, ${TREE.exercises}) k returning id)
    insert into public.exercise_sets (exercise_id, set_number, reps, target_reps)
    select e.id, k, '10', 10 from e cross join generate_series(1, ${TREE.sets}) k;
    analyze;
  `);
}

/** The routine trees as the pull reads them, without writing anything. */
async function readRoutineTables(client: SupabaseClient, gymId: string): Promise<Tables> {
  const tables: Tables = [
    { table: "routines", writer: routineWriter, rows: [] },
    { table: "routine_days", writer: routineDayWriter, rows: [] },
    { table: "exercises", writer: exerciseWriter, rows: [] },
    { table: "exercise_sets", writer: exerciseSetWriter, rows: [] },
  ];
  const ctx = createPullContext(client, () => true, { logger: console, nowMs: Date.now() });
  const read = await readRoutinePieces(ctx, gymId, async (piece) => {
    for (const [i, rows] of [piece.routines, piece.days, piece.exercises, piece.sets].entries()) tables[i].rows.push(...rows);
  }, (error) => console.error(error));
  if (!read.routineIds || !read.allTrees || !read.noTreeFailed) throw new Error("the routine trees could not be read");
  return tables;
}

async function countRows(driver: SqlDriver, table: string): Promise<number> {
  const { rows } = readSelectTable(
    await driver.invoke("plugin:sql|select", { db: DB, query: `SELECT COUNT(*) AS n FROM ${table}`, values: [] }),
  );
  return rows[0][0] as number;
}

type Tables = { table: string; writer: RowWriter; rows: ServerRecord[] }[];

/** The same reads the pull makes for the big tables, without writing anything. */
async function readTables(token: string, anonKey: string, gymId: string): Promise<Tables> {
  const headers = { apikey: anonKey, Authorization: `Bearer ${token}` };
  const get = async (path: string) => {
    const response = await fetch(`${url}/rest/v1/${path}`, { headers });
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    return (await response.json()) as ServerRecord[];
  };
  const paged = async (path: string) => {
    const rows: ServerRecord[] = [];
    for (let offset = 0; ; offset += PAGE) {
      const page = await get(`${path}&order=id.asc&offset=${offset}&limit=${PAGE}`);
      rows.push(...page);
      if (page.length < PAGE) return rows;
    }
  };
  const memberships = await paged(`gym_memberships?select=*&gym_id=eq.${gymId}`);
  const profileIds = memberships.map((m) => String(m.profile_id));
  const profiles: ServerRecord[] = [];
  for (let i = 0; i < profileIds.length; i += CHUNK) {
    profiles.push(...(await get(`profiles?select=*&id=in.(${profileIds.slice(i, i + CHUNK).join(",")})`)));
  }
  const instances = await paged(`gym_class_instances?select=*&gym_id=eq.${gymId}`);
  const instanceIds = instances.map((r) => String(r.id));
  const bookings: ServerRecord[] = [];
  for (let i = 0; i < instanceIds.length; i += CHUNK) {
    bookings.push(...(await paged(`gym_class_bookings?select=*&instance_id=in.(${instanceIds.slice(i, i + CHUNK).join(",")})`)));
  }
  const finances = await paged(`gym_finances?select=*&gym_id=eq.${gymId}`);
  return [
    { table: "gym_memberships", writer: membershipWriter, rows: memberships },
    { table: "profiles", writer: profileWriter, rows: profiles },
    { table: "gym_class_instances", writer: classInstanceWriter, rows: instances },
    { table: "gym_class_bookings", writer: classBookingWriter, rows: bookings },
    { table: "gym_finances", writer: financeWriter, rows: finances },
  ];
}

/** The pull's upsert of a page: what an existing row gets refreshed, unless it carries a local change. */
function conflictClause({ spec }: RowWriter, columns: readonly string[]): string {
  const refreshed =
    spec.refresh === "all" ? columns.filter((c) => c !== "id" && c !== "pending_sync") : [...spec.refresh.filter((c) => columns.includes(c)), "synced_at"];
  const guard =
    spec.guard === "none"
      ? ""
      : ` WHERE "${spec.table}".pending_sync IS NOT 1` + (spec.guard === "pendingOrTombstoned" ? ` AND "${spec.table}".deleted_at IS NULL` : "");
  return ` ON CONFLICT(id) DO UPDATE SET ${refreshed.map((c) => `"${c}" = excluded."${c}"`).join(", ")}${guard}`;
}

/** The pull's former write: VALUES lists of bound values, at most 500 rows or 8,000 values a statement. */
async function formerWrite(driver: SqlDriver, writer: RowWriter, rows: readonly ServerRecord[], nowSeconds: number) {
  const { spec } = writer;
  const locals = rows.map((row) => writer.localValues(row, nowSeconds));
  const columns = Object.keys(locals[0]);
  const perStatement = Math.min(500, Math.floor(8000 / columns.length));
  for (let i = 0; i < locals.length; i += perStatement) {
    const batch = locals.slice(i, i + perStatement);
    await driver.invoke("plugin:sql|execute", {
      db: DB,
      query:
        `INSERT INTO "${spec.table}" (${columns.map((c) => `"${c}"`).join(", ")}) VALUES ` +
        batch.map(() => `(${columns.map(() => "?").join(", ")})`).join(", ") +
        conflictClause(writer, columns),
      values: batch.flatMap((row) => columns.map((c) => row[c] ?? null)),
    });
  }
}

/** A fresh, initialised mirror in its own driver, set as the data layer's transport. */
async function freshMirror(): Promise<SqlDriver> {
  const driver = await startSqlDriver({ recordRequests: false });
  setInvokeTransport(driver);
  resetLocalDatabaseModules();
  expect(await initializeDatabase()).toBe(true);
  return driver;
}

/**
 * The mirror for everything but the pull's row writes, which are encoded as if sent and then dropped:
 * the pull's reads and its own work, with writes that cost nothing.
 */
function withoutRowWrites(driver: SqlDriver): InvokeTransport {
  return {
    invoke(command, args) {
      if (command === "plugin:sql|execute" && typeof args.query === "string" && args.query.startsWith('INSERT INTO "')) {
        JSON.stringify(args);
        return Promise.resolve([1, 0]);
      }
      return driver.invoke(command, args);
    },
  };
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const t = performance.now();
  await work();
  return (performance.now() - t) / 1000;
}

/**
 * The floor: the same local rows with SQLite's C API, one transaction, a prepared multi-row insert;
 * into an empty mirror, or (`full`) again into a mirror that already holds them, through the pull's upsert.
 * The rows are written out once; each call times `runs` writes and answers their median.
 */
function floorTimer(ddl: string, tables: Tables, nowSeconds: number) {
  const work = mkdtempSync(join(tmpdir(), "korvane-pull-floor-"));
  const input = {
    ddl,
    tables: tables.map(({ table, writer, rows }) => {
      const locals = rows.map((row) => writer.localValues(row, nowSeconds));
      const columns = Object.keys(locals[0]);
      return { table, columns, rows: locals.map((local) => columns.map((c) => local[c] ?? null)), conflict: conflictClause(writer, columns) };
    }),
  };
  writeFileSync(join(work, "rows.json"), JSON.stringify(input));
  let calls = 0;
  return {
    seconds(full: boolean, runs: number): number {
      calls += 1;
      const out = execFileSync(
        join(process.cwd(), "../build/bin/korvane-bench-raw-insert"),
        [join(work, `mirror-${calls}`), join(work, "rows.json"), String(runs), ...(full ? ["full"] : [])],
        { encoding: "utf8" },
      );
      const { runMs } = JSON.parse(out) as { runMs: number[] };
      return median(runMs) / 1000;
    },
    remove: () => rmSync(work, { recursive: true, force: true }),
  };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rate = (rows: number, seconds: number) => Math.round(rows / seconds);

async function signedUp(anonKey: string) {
  const client = createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: noRealtime,
  });
  const { data: session, error } = await client.auth.signUp({ email: `bench-${randomUUID().slice(0, 8)}@example.test`, password: "bench password 1" });
  if (error || !session.session || !session.user) throw error ?? new Error("no session");
  const { data: gymId, error: gymError } = await client.rpc("create_gym", { p_name: `Bench ${randomUUID().slice(0, 6)}` });
  if (gymError) throw gymError;
  return { client, session: session.session, userId: session.user.id, gymId: gymId as string };
}

const PULLED = ["gym_memberships", "profiles", "gym_class_instances", "gym_class_bookings", "gym_finances"];

it("full pulls of a large gym", async () => {
  const { BACKEND_ANON_KEY: anonKey } = envFile();
  const bench = await signedUp(anonKey);
  // A second gym of the same size: the pull's reads must find one gym's rows among others'.
  const other = await signedUp(anonKey);
  const coach = await signedUp(anonKey);
  const bigCoach = await signedUp(anonKey);
  seed(bench.gymId, bench.userId, "a");
  seed(other.gymId, other.userId, "b");
  seedRoutines(coach.gymId, coach.userId, ROUTINES);
  seedRoutines(bigCoach.gymId, bigCoach.userId, MANY_ROUTINES);
  // As a running server keeps them: a fresh bulk load's first reads would also write every row's hint
  // bits and race the autovacuum that the load sets off.
  psql("vacuum (analyze);");
  // The server drops connections left idle while seeding; let the client find that out before timing.
  for (let i = 0; i < 4; i++) await fetch(`${url}/auth/v1/health`).catch(() => {});
  const expected = MEMBERS + 1 + (MEMBERS + 1) + INSTANCES + BOOKINGS + FINANCES;
  const quiet = { log: () => {}, warn: () => {}, error: console.error };
  const pulledRows = async (driver: SqlDriver) => {
    let rows = 0;
    for (const table of PULLED) rows += await countRows(driver, table);
    return rows;
  };

  // The reads alone: what the network and the gateway cost; their rows also make the floor's.
  let tables: Tables = [];
  const readSeconds = await timed(async () => {
    tables = await readTables(bench.session.access_token, anonKey, bench.gymId);
  });
  const readRows = tables.reduce((n, t) => n + t.rows.length, 0);
  expect(readRows).toBe(expected);
  const nowSeconds = Math.floor(Date.now() / 1000);
  const schemaDriver = await freshMirror();
  const ddl = execFileSync("sqlite3", [join(schemaDriver.appDataDir(), "trelnock-gym.db"), ".schema --nosys"], { encoding: "utf8" });
  await schemaDriver.stop();
  const floors = floorTimer(ddl, tables, nowSeconds);
  onTestFinished(floors.remove);

  // The sync layer: the real pull into an empty mirror, then again on the full mirror, each right
  // after its floor, so that both see the machine as it is then; the median round is reported.
  const rounds: { first: number; floor: number; second: number; fullFloor: number }[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const floor = floors.seconds(false, FLOOR_RUNS);
    const driver = await freshMirror();
    const pull = createMirrorPull({ client: bench.client, logger: quiet, activeGyms: new Set() });
    const first = await timed(() => pull.pullMirror(bench.userId));
    expect(await pulledRows(driver)).toBe(expected);
    const fullFloor = floors.seconds(true, FLOOR_RUNS);
    const second = await timed(() => pull.pullMirror(bench.userId));
    expect(await pulledRows(driver)).toBe(expected);
    await driver.stop();
    rounds.push({ first, floor, second, fullFloor });
  }
  const medianRound = (ratio: (r: (typeof rounds)[number]) => number) =>
    [...rounds].sort((a, b) => ratio(a) - ratio(b))[Math.floor(rounds.length / 2)];
  const firstRound = medianRound((r) => r.floor / r.first);
  const secondRound = medianRound((r) => r.fullFloor / r.second);
  // Against the first pull of the same round: the two are timed seconds apart.
  const secondOfFirst = median(rounds.map((r) => r.second / r.first));

  // The routine trees of the coach's gym into an empty mirror, right after their floor.
  const routineTables = await readRoutineTables(coach.client, coach.gymId);
  const routineRows = routineTables.reduce((n, t) => n + t.rows.length, 0);
  expect(routineRows).toBe(ROUTINES * (1 + TREE.days * (1 + TREE.exercises * (1 + TREE.sets))));
  const routineFloors = floorTimer(ddl, routineTables, nowSeconds);
  onTestFinished(routineFloors.remove);
  const routineFloor = routineFloors.seconds(false, FLOOR_RUNS);
  const routineDriver = await freshMirror();
  const routinePull = createMirrorPull({ client: coach.client, logger: quiet, activeGyms: new Set() });
  const routineSeconds = await timed(() => routinePull.pullMirror(coach.userId));
  let routinesPulled = 0;
  for (const table of ROUTINE_TABLES) routinesPulled += await countRows(routineDriver, table);
  expect(routinesPulled).toBe(routineRows);
  // Again on the full mirror, nothing changed on the server: the trees are left unread.
  const routineAgainSeconds = await timed(() => routinePull.pullMirror(coach.userId));
  await routineDriver.stop();
  const routineOfFirst = routineRows / routineSeconds / (expected / firstRound.first);

  // 5,000 routines into an empty mirror, as one cycle's pull with the engine's default time.
  const manyDriver = await freshMirror();
  const manyPull = createMirrorPull({ client: bigCoach.client, logger: quiet, activeGyms: new Set() });
  let manyReport: PullReport = { complete: false, outOfTime: false };
  const manySeconds = await timed(async () => {
    manyReport = await manyPull.pullMirror(bigCoach.userId, undefined, undefined, Date.now() + DEFAULT_CYCLE_TIMEOUT_MS);
  });
  const manyRows = MANY_ROUTINES * (1 + TREE.days * (1 + TREE.exercises * (1 + TREE.sets)));
  let manyPulled = 0;
  for (const table of ROUTINE_TABLES) manyPulled += await countRows(manyDriver, table);
  await manyDriver.stop();
  const manyWhole = manyReport.complete && manyPulled === manyRows;

  // The pull again into an empty mirror that takes its rows at no cost: what its reads and its own work cost.
  const readingDriver = await freshMirror();
  setInvokeTransport(withoutRowWrites(readingDriver));
  const readingPull = createMirrorPull({ client: bench.client, logger: quiet, activeGyms: new Set() });
  const readingSeconds = await timed(() => readingPull.pullMirror(bench.userId));
  await readingDriver.stop();

  // The writes alone, on the rows read: the page writes now and the former statements, beside their floors.
  const pageDriver = await freshMirror();
  const floor = floors.seconds(false, FLOOR_RUNS);
  const pageSeconds = await timed(async () => {
    for (const { writer, rows } of tables) await writePulledRows(writer, rows, { isCurrent: () => true, nowSeconds });
  });
  expect(await countRows(pageDriver, "gym_finances")).toBe(FINANCES);
  const fullFloor = floors.seconds(true, FLOOR_RUNS);
  const pageAgainSeconds = await timed(async () => {
    for (const { writer, rows } of tables) await writePulledRows(writer, rows, { isCurrent: () => true, nowSeconds });
  });
  const formerDriver = await freshMirror();
  const formerSeconds = await timed(async () => {
    for (const { writer, rows } of tables) await formerWrite(formerDriver, writer, rows, nowSeconds);
  });
  expect(await countRows(formerDriver, "gym_finances")).toBe(FINANCES);
  const of = (floorS: number, seconds: number) => `${(floorS / seconds).toFixed(2)} of the floor`;
  console.log(
    [
      `full pulls (${MEMBERS} members, ${FINANCES} finance entries, ${INSTANCES} class instances, ${BOOKINGS} bookings: ${expected} rows; a second gym of the same size beside it):`,
      `  first pull (empty mirror)  ${rate(expected, firstRound.first)} rows/s (${firstRound.first.toFixed(2)} s), ${of(firstRound.floor, firstRound.first)} (floor ${rate(readRows, firstRound.floor)} rows/s); goal >= 0.40`,
      `  second pull (full mirror)  ${rate(expected, secondRound.second)} rows/s (${secondRound.second.toFixed(2)} s), ${of(secondRound.fullFloor, secondRound.second)} (floor ${rate(readRows, secondRound.fullFloor)} rows/s); ${secondOfFirst.toFixed(2)} of its round's first pull's time`,
      `  (each pull right after its floor; the median of ${ROUNDS} rounds by that ratio)`,
      `  routine trees (empty mirror) ${rate(routineRows, routineSeconds)} rows/s (${routineSeconds.toFixed(2)} s), ${of(routineFloor, routineSeconds)} (floor ${rate(routineRows, routineFloor)} rows/s); ${routineOfFirst.toFixed(2)} of the first pull's rows/s, goal >= 0.33`,
      `    (${ROUTINES} routines of ${TREE.days} days × ${TREE.exercises} exercises × ${TREE.sets} sets in a gym of their own: ${routineRows} rows)`,
      `  routine trees again, unchanged ${routineAgainSeconds.toFixed(2)} s, ${(routineAgainSeconds / routineSeconds).toFixed(2)} of the first time: unchanged trees are not read`,
      `  ${MANY_ROUTINES} routine trees       ${rate(manyRows, manySeconds)} rows/s (${manySeconds.toFixed(2)} s, ${manyRows} rows), ${manyWhole ? "complete" : `not complete (${manyPulled} rows)`} in one cycle; goal: complete within one cycle's ${DEFAULT_CYCLE_TIMEOUT_MS / 1000} s`,
      `  pull, writes at no cost    ${rate(expected, readingSeconds)} rows/s (${readingSeconds.toFixed(2)} s), ${of(floor, readingSeconds)}: the pull can go no faster than its reads and its own work`,
      `  the same reads, one by one ${rate(readRows, readSeconds)} rows/s (${readSeconds.toFixed(2)} s): every request after the last, by offset`,
      `writes of the same rows:`,
      `  page writes, empty mirror  ${rate(readRows, pageSeconds)} rows/s (${pageSeconds.toFixed(2)} s), ${of(floor, pageSeconds)}; goal >= 0.50`,
      `  page writes, full mirror   ${rate(readRows, pageAgainSeconds)} rows/s (${pageAgainSeconds.toFixed(2)} s), ${of(fullFloor, pageAgainSeconds)}`,
      `  former batches, empty      ${rate(readRows, formerSeconds)} rows/s (${formerSeconds.toFixed(2)} s), ${of(floor, formerSeconds)}`,
      `  floor, empty mirror        ${rate(readRows, floor)} rows/s (${floor.toFixed(3)} s): SQLite's C API, one transaction, prepared multi-row insert`,
      `  floor, full mirror         ${rate(readRows, fullFloor)} rows/s (${fullFloor.toFixed(3)} s): the same through the pull's upsert`,
    ].join("\n"),
  );
  for (const driver of [pageDriver, formerDriver]) await driver.stop();
});
