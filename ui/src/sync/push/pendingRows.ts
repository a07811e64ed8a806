/** Push state of mirrored rows: pending flags, attempt counts and given-up rows. */
import { getDatabase } from "../../lib/db";
import { errorMessageOf } from "../errorText";
import { assertSyncTable } from "./syncTables";
import { dropFreshTombstones } from "./undoWindow";

export type RawRow = Record<string, unknown>;

export interface DeadLetterEntry {
  table: string;
  rowId: string;
  lastError: string | null;
  attempts: number;
  deadAt: Date | null;
}

const LOG = "[gym-desktop/db]";
const DELETE_DEAD_LETTER = "DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id = ?";
// Bookkeeping columns are not part of what was pushed.
const NOT_COMPARED = new Set(["id", "pending_sync", "synced_at"]);
const COLUMN_NAME = /^[a-z_][a-z0-9_]*$/;

async function swallowing(operation: string, work: () => Promise<void>): Promise<void> {
  try {
    await work();
  } catch (error) {
    console.error(`${LOG} ${operation} failed:`, error);
  }
}

export async function markPendingSync(table: string, id: string): Promise<void> {
  assertSyncTable(table);
  await swallowing(`markPendingSync(${table}, ${id})`, async () => {
    const db = await getDatabase();
    await db.execute(`UPDATE ${table} SET pending_sync = 1 WHERE id = ?`, [id]);
    await db.execute(DELETE_DEAD_LETTER, [table, id]);
  });
}

/** `markPendingSync` for many rows of one table, in two statements. */
export async function markPendingSyncMany(table: string, ids: readonly string[]): Promise<void> {
  assertSyncTable(table);
  if (ids.length === 0) return;
  await swallowing(`markPendingSyncMany(${table}, ${ids.length} rows)`, async () => {
    const db = await getDatabase();
    const list = JSON.stringify(ids);
    await db.execute(`UPDATE ${table} SET pending_sync = 1 WHERE id IN (SELECT value FROM json_each(?))`, [list]);
    await db.execute("DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id IN (SELECT value FROM json_each(?))", [table, list]);
  });
}

export async function clearPendingSync(table: string, id: string): Promise<void> {
  assertSyncTable(table);
  await swallowing(`clearPendingSync(${table}, ${id})`, async () => {
    const db = await getDatabase();
    await db.execute(`UPDATE ${table} SET pending_sync = 0, synced_at = ? WHERE id = ?`, [Date.now(), id]);
    await db.execute(DELETE_DEAD_LETTER, [table, id]);
  });
}

/**
 * Clears the pending flag of a pushed row only while every stored column still equals what was
 * sent, in one statement, so an edit made during the push stays pending. Answers whether it
 * cleared; database errors propagate.
 */
export async function clearPendingSyncIfUnchanged(table: string, sentRow: RawRow): Promise<boolean> {
  assertSyncTable(table);
  const id = sentRow.id;
  if (typeof id !== "string" || id === "") return false;
  const columns = Object.keys(sentRow).filter((column) => !NOT_COMPARED.has(column));
  for (const column of columns) {
    if (!COLUMN_NAME.test(column)) throw new Error(`Invalid column name: ${column}`);
  }
  const conditions = columns.map((column) => ` AND "${column}" IS ?`).join("");
  const db = await getDatabase();
  const result = await db.execute(
    `UPDATE ${table} SET pending_sync = 0, synced_at = ? WHERE id = ?${conditions}`,
    [Date.now(), id, ...columns.map((column) => sentRow[column] ?? null)],
  );
  if (result.rowsAffected === 0) return false;
  await swallowing(`clearPendingSync(${table}, ${id})`, async () => {
    await db.execute(DELETE_DEAD_LETTER, [table, id]);
  });
  return true;
}

export async function getPendingSync(table: string): Promise<RawRow[]> {
  assertSyncTable(table);
  try {
    const db = await getDatabase();
    const rows = await db.select(
      `SELECT t.* FROM ${table} t WHERE t.pending_sync = 1 AND NOT EXISTS ` +
        "(SELECT 1 FROM sync_dead_letters d WHERE d.table_name = ? AND d.row_id = t.id AND d.dead_at IS NOT NULL)",
      [table],
    );
    return dropFreshTombstones(table, rows);
  } catch (error) {
    // An unreadable table is not an empty one: callers must not take its rows as sent.
    console.error(`${LOG} getPendingSync(${table}) failed:`, error);
    throw error;
  }
}

/** The row as stored now, or null when there is none. */
export async function readSyncRow(table: string, id: string): Promise<RawRow | null> {
  assertSyncTable(table);
  const db = await getDatabase();
  const rows = await db.select(`SELECT * FROM ${table} WHERE id = ?`, [id]);
  return rows[0] ?? null;
}

/** Fails when the row could not be removed, so a delete is never reported as done while the row remains. */
// The server deletes a routine's days, their exercises and their sets with it; the mirror follows, or
// the children would stay behind with nothing left to pull or prune them.
const CASCADED_CHILDREN: Readonly<Record<string, readonly [string, string]>> = {
  routines: ["routine_days", "routine_id"],
  routine_days: ["exercises", "routine_day_id"],
  exercises: ["exercise_sets", "exercise_id"],
};

async function deleteCascadedChildren(db: Awaited<ReturnType<typeof getDatabase>>, table: string, id: string): Promise<void> {
  const cascade = CASCADED_CHILDREN[table];
  if (!cascade) return;
  const [child, column] = cascade;
  const children = await db.select<{ id: string }>(`SELECT id FROM ${child} WHERE ${column} = ?`, [id]);
  for (const row of children) {
    await deleteCascadedChildren(db, child, row.id);
    await db.execute(DELETE_DEAD_LETTER, [child, row.id]);
  }
  await db.execute(`DELETE FROM ${child} WHERE ${column} = ?`, [id]);
}

export async function hardDeleteRow(table: string, id: string): Promise<void> {
  assertSyncTable(table);
  try {
    const db = await getDatabase();
    await deleteCascadedChildren(db, table, id);
    await db.execute(`DELETE FROM ${table} WHERE id = ?`, [id]);
    await db.execute(DELETE_DEAD_LETTER, [table, id]);
  } catch (error) {
    console.error(`${LOG} hardDeleteRow(${table}, ${id}) failed:`, error);
    throw error;
  }
}

export async function markRowAttempt(table: string, id: string): Promise<number> {
  assertSyncTable(table);
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES (?, ?, 1) " +
      "ON CONFLICT (table_name, row_id) DO UPDATE SET attempts = attempts + 1",
    [table, id],
  );
  const rows = await db.select<{ attempts: unknown }>(
    "SELECT attempts FROM sync_dead_letters WHERE table_name = ? AND row_id = ?",
    [table, id],
  );
  const attempts = Number(rows[0]?.attempts);
  return Number.isFinite(attempts) ? attempts : 0;
}

export async function deadLetterRow(table: string, id: string, error: unknown): Promise<void> {
  assertSyncTable(table);
  const db = await getDatabase();
  await db.execute("UPDATE sync_dead_letters SET dead_at = ?, last_error = ? WHERE table_name = ? AND row_id = ?", [
    Date.now(),
    errorMessageOf(error),
    table,
    id,
  ]);
}

interface DeadLetterRecord {
  table_name: string;
  row_id: string;
  last_error: string | null;
  attempts: unknown;
  dead_at: unknown;
}

export async function getDeadLetteredRows(): Promise<DeadLetterEntry[]> {
  try {
    const db = await getDatabase();
    const rows = await db.select<DeadLetterRecord>(
      "SELECT table_name, row_id, last_error, attempts, dead_at FROM sync_dead_letters WHERE dead_at IS NOT NULL ORDER BY dead_at DESC",
    );
    return rows.map((row) => {
      const attempts = Number(row.attempts);
      return {
        table: row.table_name,
        rowId: row.row_id,
        lastError: row.last_error ?? null,
        attempts: row.attempts === null || !Number.isFinite(attempts) ? 0 : attempts,
        deadAt: typeof row.dead_at === "number" ? new Date(row.dead_at) : null,
      };
    });
  } catch (error) {
    console.error(`${LOG} getDeadLetteredRows failed:`, error);
    return [];
  }
}

export async function retryDeadLetteredRows(entries: readonly { table: string; rowId: string }[]): Promise<void> {
  for (const entry of entries) assertSyncTable(entry.table);
  const db = await getDatabase();
  for (const entry of entries) {
    await db.execute(
      "DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id = ? AND dead_at IS NOT NULL",
      [entry.table, entry.rowId],
    );
  }
}
