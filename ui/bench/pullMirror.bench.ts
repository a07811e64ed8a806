// A first full pull of a large gym into an empty mirror, against the same reads and plain inserts
// done without the sync layer. Run by scripts/bench/sync-pull against a throw-away local backend.
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import { expect, it } from "vitest";
import { startSqlDriver, type SqlDriver } from "../test/sqlDriver";
import { noRealtime } from "../test/syncStack";

const MEMBERS = 10_000;
const FINANCES = 20_000;
const INSTANCES = 5_000;
const PAGE = 1000;
const CHUNK = 100;

const dir = process.env.KORVANE_SYNC_BENCH_DIR ?? "";
const port = Number(process.env.KORVANE_SYNC_BENCH_PORT ?? 0);
const url = `http://127.0.0.1:${port}`;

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

function seed(gymId: string, ownerId: string): void {
  psql(`
    insert into auth.users (id, email)
      select gen_random_uuid(), 'member' || i || '@bench.test' from generate_series(1, ${MEMBERS}) i;
    insert into public.gym_memberships (gym_id, profile_id, role, status)
      select '${gymId}', id, 'client', 'active' from auth.users where email like '%@bench.test';
    insert into public.gym_finances (gym_id, category_id, amount, currency, recorded_by, transaction_date, source)
      select '${gymId}', (select id from public.finance_categories where gym_id = '${gymId}' and type = 'income' limit 1),
             (i % 90) + 10.5, 'USD', '${ownerId}', date '2025-01-01' + (i % 365), 'manual'
      from generate_series(1, ${FINANCES}) i;
    insert into public.gym_class_instances (gym_id, name, date, start_time, duration_min, status)
      select '${gymId}', 'Class ' || i, date '2025-01-01' + (i % 365), '18:00', 45, 'scheduled'
      from generate_series(1, ${INSTANCES}) i;
  `);
}

async function countRows(driver: SqlDriver, table: string): Promise<number> {
  const rows = (await driver.invoke("plugin:sql|select", {
    db: "sqlite:trelnock-gym.db",
    query: `SELECT COUNT(*) AS n FROM ${table}`,
    values: [],
  })) as { n: number }[];
  return rows[0].n;
}

/** The same reads the pull makes for the big tables, and plain inserts of what they return. */
async function rawPull(driver: SqlDriver, token: string, anonKey: string, gymId: string): Promise<number> {
  const headers = { apikey: anonKey, Authorization: `Bearer ${token}` };
  const get = async (path: string) => {
    const response = await fetch(`${url}/rest/v1/${path}`, { headers });
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    return (await response.json()) as Record<string, unknown>[];
  };
  const paged = async (path: string) => {
    const rows: Record<string, unknown>[] = [];
    for (let offset = 0; ; offset += PAGE) {
      const page = await get(`${path}&order=id.asc&offset=${offset}&limit=${PAGE}`);
      rows.push(...page);
      if (page.length < PAGE) return rows;
    }
  };
  const db = "sqlite:trelnock-gym.db";
  await driver.invoke("plugin:sql|load", { db });
  const insert = async (table: string, rows: Record<string, unknown>[], columns: string[]) => {
    const perStatement = Math.floor(8000 / columns.length);
    for (let i = 0; i < rows.length; i += perStatement) {
      const batch = rows.slice(i, i + perStatement);
      await driver.invoke("plugin:sql|execute", {
        db,
        query:
          `INSERT INTO ${table} (${columns.map((c) => `"${c}"`).join(", ")}) VALUES ` +
          batch.map(() => `(${columns.map(() => "?").join(", ")})`).join(", "),
        values: batch.flatMap((row) => columns.map((c) => (typeof row[c] === "boolean" ? Number(row[c]) : (row[c] ?? null)))),
      });
    }
    return rows.length;
  };
  let written = 0;
  const memberships = await paged(`gym_memberships?select=*&gym_id=eq.${gymId}`);
  written += await insert("gym_memberships", memberships, ["id", "gym_id", "profile_id", "role", "status", "joined_at", "created_at", "updated_at"]);
  const profileIds = memberships.map((m) => String(m.profile_id));
  for (let i = 0; i < profileIds.length; i += CHUNK) {
    const profiles = await get(`profiles?select=*&id=in.(${profileIds.slice(i, i + CHUNK).join(",")})`);
    written += await insert("profiles", profiles, ["id", "email", "full_name", "role", "language", "created_at", "updated_at"]);
  }
  const instances = await paged(`gym_class_instances?select=*&gym_id=eq.${gymId}`);
  written += await insert("gym_class_instances", instances, ["id", "gym_id", "name", "date", "start_time", "duration_min", "status", "created_at", "updated_at"]);
  const instanceIds = instances.map((r) => String(r.id));
  for (let i = 0; i < instanceIds.length; i += CHUNK) {
    await paged(`gym_class_bookings?select=*&instance_id=in.(${instanceIds.slice(i, i + CHUNK).join(",")})`);
  }
  const finances = await paged(`gym_finances?select=*&gym_id=eq.${gymId}`);
  written += await insert("gym_finances", finances, ["id", "gym_id", "category_id", "amount", "currency", "recorded_by", "transaction_date", "source", "created_at"]);
  return written;
}

it("first full pull of a large gym", async () => {
  const { BACKEND_ANON_KEY: anonKey } = envFile();
  const client = createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: noRealtime,
  });
  const { data: session, error } = await client.auth.signUp({ email: `bench-${randomUUID().slice(0, 8)}@example.test`, password: "bench password 1" });
  if (error || !session.session || !session.user) throw error ?? new Error("no session");
  const { data: gymId, error: gymError } = await client.rpc("create_gym", { p_name: `Bench ${randomUUID().slice(0, 6)}` });
  if (gymError) throw gymError;
  seed(gymId as string, session.user.id);

  // The sync layer: the real pull into an empty mirror.
  const syncDriver = await startSqlDriver();
  const { setInvokeTransport } = await import("../src/native/invoke");
  setInvokeTransport(syncDriver);
  const { initializeDatabase } = await import("../src/lib/db");
  expect(await initializeDatabase()).toBe(true);
  const { createMirrorPull } = await import("../src/sync/pullMirror");
  const quiet = { log: () => {}, warn: () => {}, error: console.error };
  let t = performance.now();
  await createMirrorPull({ client, logger: quiet, activeGyms: new Set() }).pullMirror(session.user.id);
  const syncSeconds = (performance.now() - t) / 1000;
  const tables = ["gym_memberships", "profiles", "gym_class_instances", "gym_finances"];
  let syncRows = 0;
  for (const table of tables) syncRows += await countRows(syncDriver, table);

  // The same reads and plain inserts, into a second empty mirror.
  const rawDriver = await startSqlDriver();
  setInvokeTransport(rawDriver);
  const { __resetDatabaseForTests } = await import("../src/lib/db/database");
  const { __resetInitializationForTests } = await import("../src/lib/db/initialize");
  __resetDatabaseForTests();
  __resetInitializationForTests();
  expect(await initializeDatabase()).toBe(true);
  t = performance.now();
  const rawRows = await rawPull(rawDriver, session.session.access_token, anonKey, gymId as string);
  const rawSeconds = (performance.now() - t) / 1000;

  const expected = MEMBERS + 1 + (MEMBERS + 1) + INSTANCES + FINANCES;
  expect(syncRows).toBe(expected);
  expect(rawRows).toBe(expected);
  const syncRate = Math.round(syncRows / syncSeconds);
  const rawRate = Math.round(rawRows / rawSeconds);
  console.log(
    `first full pull (${MEMBERS} members, ${FINANCES} finance entries, ${INSTANCES} class instances): ` +
      `sync layer ${syncRate} rows/s (${syncSeconds.toFixed(2)} s), raw reads + inserts ${rawRate} rows/s (${rawSeconds.toFixed(2)} s), ` +
      `sync/raw ${(syncRate / rawRate).toFixed(2)}`,
  );
  await syncDriver.stop();
  await rawDriver.stop();
});
