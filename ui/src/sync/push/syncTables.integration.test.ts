/** The sync table lists checked against the real local schema, as the SQL plugin's migrations create it. */
import { beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { LOCAL_WIPE_TABLES, wipeLocalData } from "./localChanges";
import { desktopPushTables } from "./pushTables";
import { SYNC_TABLES } from "./syncTables";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

async function schemaTables(): Promise<string[]> {
  const found = await rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  return found.map((row) => String(row.name));
}

async function columnsOf(table: string): Promise<string[]> {
  return (await rows(`SELECT name FROM pragma_table_info('${table}')`)).map((row) => String(row.name));
}

describe("tombstones follow the schema", () => {
  it.each([...SYNC_TABLES])("%s pushes deletes exactly when its mirror table has deleted_at", async (table) => {
    const hasDeletedAt = (await columnsOf(table)).includes("deleted_at");
    const entry = desktopPushTables.find((config) => config.tableName === table);
    expect(entry, table).toBeDefined();
    expect(entry!.isDelete !== undefined).toBe(hasDeletedAt);
  });
});

describe("the wipe at sign-out", () => {
  // Kept on purpose: which one-off data fixes already ran (the migration record is matched by name).
  const KEPT = ["local_backfills"];

  it("covers every table of the schema but the ones kept on purpose", async () => {
    const wiped = new Set<string>(LOCAL_WIPE_TABLES);
    const missed = (await schemaTables()).filter((table) => !wiped.has(table) && !KEPT.includes(table) && !/migration/i.test(table));
    expect(missed).toEqual([]);
  });

  it("leaves every wiped table empty", async () => {
    const db = await getDatabase();
    await db.execute("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q', 'f', '{}', 1)");
    await db.execute("INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) VALUES ('r', 'u', 'R', 1, 1, 1)");
    await wipeLocalData();
    for (const table of LOCAL_WIPE_TABLES) expect(await rows(`SELECT COUNT(*) AS n FROM ${table}`), table).toEqual([{ n: 0 }]);
  });
});
