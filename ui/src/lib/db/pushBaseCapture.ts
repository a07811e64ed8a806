/**
 * Keeps, per row with a local change, the values the row held when it was last in step with the
 * server. Triggers do it, inside the very statement that first marks the row pending, so no store has
 * to remember and a pull, which never marks rows pending, leaves bases alone. A row made here keeps the
 * values it was made with: the server may hold it already (another device made the same name-based id,
 * or the answer to its first push was lost) and since changed, so only what changed here after is a
 * change. The capturing triggers
 * name every column, so a migration that drops or renames a column of such a table drops them first;
 * start-up creates them again over the columns there are.
 */
import type { DatabaseHandle } from "./database";

const IDENTIFIER = /^[a-z_][a-z0-9_]*$/;

export class InvalidIdentifierError extends Error {
  constructor(readonly identifier: string) {
    super(`Invalid SQL identifier: ${identifier}`);
    this.name = "InvalidIdentifierError";
  }
}

function checked(identifier: string): string {
  if (!IDENTIFIER.test(identifier)) throw new InvalidIdentifierError(identifier);
  return identifier;
}

const triggerNames = (table: string) => ({
  capture: `sync_push_base_capture_${table}`,
  settle: `sync_push_base_settle_${table}`,
  drop: `sync_push_base_drop_${table}`,
  made: `sync_push_base_made_${table}`,
});

/**
 * The statements that (re)create the triggers of one table from its current columns: a column added
 * later is in the base from the next start on.
 */
export function pushBaseTriggerStatements(table: string, columns: readonly string[]): string[] {
  checked(table);
  const names = triggerNames(table);
  const values = (row: "OLD" | "NEW") => columns.map((column) => `'${checked(column)}', ${row}."${column}"`).join(", ");
  const keep = (row: "OLD" | "NEW") =>
    `INSERT OR REPLACE INTO sync_push_bases (table_name, row_id, base) VALUES ('${table}', ${row}.id, json_object(${values(row)}));`;
  return [
    `DROP TRIGGER IF EXISTS ${names.capture}`,
    `DROP TRIGGER IF EXISTS ${names.settle}`,
    `DROP TRIGGER IF EXISTS ${names.drop}`,
    `DROP TRIGGER IF EXISTS ${names.made}`,
    // In step until now: what the row held is what the server last had of it.
    `CREATE TRIGGER ${names.capture} AFTER UPDATE ON "${table}" ` +
      `WHEN OLD.pending_sync IS NOT 1 AND NEW.pending_sync = 1 BEGIN ${keep("OLD")} END`,
    `CREATE TRIGGER ${names.made} AFTER INSERT ON "${table}" WHEN NEW.pending_sync = 1 BEGIN ${keep("NEW")} END`,
    `CREATE TRIGGER ${names.settle} AFTER UPDATE ON "${table}" ` +
      "WHEN OLD.pending_sync = 1 AND NEW.pending_sync IS NOT 1 BEGIN " +
      `DELETE FROM sync_push_bases WHERE table_name = '${table}' AND row_id = OLD.id; END`,
    `CREATE TRIGGER ${names.drop} AFTER DELETE ON "${table}" BEGIN ` +
      `DELETE FROM sync_push_bases WHERE table_name = '${table}' AND row_id = OLD.id; END`,
  ];
}

async function pushStateTables(db: DatabaseHandle): Promise<string[]> {
  const tables = await db.select<{ name: string }>(
    "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS " +
      "(SELECT 1 FROM pragma_table_info(m.name) c WHERE c.name = 'pending_sync') ORDER BY m.name",
  );
  return tables.map((t) => t.name);
}

async function installFor(db: DatabaseHandle, table: string): Promise<void> {
  const rows = await db.select<{ name: string }>("SELECT name FROM pragma_table_info(?)", [checked(table)]);
  const columns = rows.map((row) => row.name);
  if (!columns.includes("id")) throw new Error(`${table} has no id`);
  for (const statement of pushBaseTriggerStatements(table, columns)) await db.execute(statement);
}

/** The tables with a push state that lack one of their four triggers. */
export async function tablesMissingPushBaseTriggers(db: DatabaseHandle): Promise<string[]> {
  const present = new Set(
    (await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_push_base_%'")).map((t) => t.name),
  );
  const tables = await pushStateTables(db);
  return tables.filter((table) => Object.values(triggerNames(table)).some((name) => !present.has(name)));
}

/**
 * Installs the triggers on every table with a push state, then checks that each has all four and
 * installs a table's again where one is missing; answers the tables that could not get them.
 */
export async function installPushBaseCapture(db: DatabaseHandle): Promise<string[]> {
  for (const table of await pushStateTables(db)) {
    try {
      await installFor(db, table);
    } catch (error) {
      console.error(`[gym-desktop/db] push base capture for ${table} failed:`, error);
    }
  }
  const failed: string[] = [];
  for (const table of await tablesMissingPushBaseTriggers(db)) {
    try {
      await installFor(db, table);
    } catch (error) {
      // Without a base the push sends the whole row, as a change of the existing server row.
      console.error(`[gym-desktop/db] push base capture for ${table} failed again:`, error);
    }
  }
  failed.push(...(await tablesMissingPushBaseTriggers(db)));
  return failed;
}
