/** The server's last-known values of a pending row (see the capture triggers of the mirror). */
import { getDatabase } from "../../lib/db";
import { parseJsonObject } from "../../lib/jsonObject";
import { assertSyncTable } from "./syncTables";
import type { RawRow } from "./pendingRows";

const parsedBase = (text: unknown): RawRow | null => parseJsonObject(text);

/** The row as the server last had it, or null when none was kept (the push then sends every field). */
export async function readPushBase(table: string, id: string): Promise<RawRow | null> {
  assertSyncTable(table);
  const db = await getDatabase();
  const rows = await db.select<{ base: unknown }>("SELECT base FROM sync_push_bases WHERE table_name = ? AND row_id = ?", [table, id]);
  return parsedBase(rows[0]?.base);
}

/** The kept bases of a table's rows, by row id: one read for a whole push of the table. */
export async function readPushBases(table: string): Promise<Map<string, RawRow>> {
  assertSyncTable(table);
  const db = await getDatabase();
  const rows = await db.select<{ row_id: string; base: unknown }>("SELECT row_id, base FROM sync_push_bases WHERE table_name = ?", [table]);
  const bases = new Map<string, RawRow>();
  for (const row of rows) {
    const base = parsedBase(row.base);
    if (base) bases.set(row.row_id, base);
  }
  return bases;
}

/**
 * After a push of a row that stays pending (edited while the push was out): what was sent is now the
 * server's, so the next push sends only the later edit, and as a change, the row having reached it.
 */
export async function keepPushedValues(table: string, sentRow: RawRow): Promise<void> {
  assertSyncTable(table);
  const id = sentRow.id;
  if (typeof id !== "string" || id === "") return;
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO sync_push_bases (table_name, row_id, base) SELECT ?, ?, ? WHERE EXISTS " +
      `(SELECT 1 FROM ${table} WHERE id = ? AND pending_sync = 1) ` +
      "ON CONFLICT (table_name, row_id) DO UPDATE SET base = excluded.base",
    [table, id, JSON.stringify(sentRow), id],
  );
  await db.execute(`UPDATE ${table} SET synced_at = ? WHERE id = ? AND synced_at IS NULL`, [Date.now(), id]);
}

const COLUMN = /^[a-z_][a-z0-9_]*$/;

/** Puts the server's last-known values of these fields back into a pending row (a change not kept). */
export async function restoreBaseFields(table: string, id: string, fields: readonly string[]): Promise<void> {
  assertSyncTable(table);
  if (fields.length === 0) return;
  for (const field of fields) if (!COLUMN.test(field)) throw new Error(`Invalid column name: ${field}`);
  const db = await getDatabase();
  const assignments = fields.map((field) => `"${field}" = json_extract(b.base, '$.${field}')`).join(", ");
  await db.execute(
    `UPDATE ${table} SET ${assignments} FROM sync_push_bases b WHERE b.table_name = ? AND b.row_id = ${table}.id AND ${table}.id = ?`,
    [table, id],
  );
}
