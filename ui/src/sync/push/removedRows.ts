/**
 * Local changes dropped because the server no longer shows their row: each kept in the mirror with what
 * it named and why, until the user dismisses it. They are not unsent work and count nowhere as such.
 */
import { getDatabase } from "../../lib/db";
import type { GoneRowReason } from "../syncEngineTypes";
import { hardDeleteRow } from "./pendingRows";
import { parseRemovedRowLabel, readRemovedRowLabel, type RemovedRowLabel } from "./removedRowLabels";
import { assertSyncTable } from "./syncTables";

export const REMOVED_ROWS_CAP = 50;

export interface RemovedRow {
  table: string;
  rowId: string;
  reason: GoneRowReason;
  label: RemovedRowLabel | null;
  /** Epoch milliseconds. */
  at: number;
}

/**
 * The notice is written before the row goes: a crash in between leaves the row pending, and the next
 * cycle, finding it gone again, writes the same notice over it.
 */
export async function dropRemovedRow(table: string, id: string, reason: GoneRowReason, now: number = Date.now()): Promise<void> {
  assertSyncTable(table);
  const db = await getDatabase();
  const label = await readRemovedRowLabel(db, table, id);
  await db.execute(
    "INSERT INTO sync_removed_rows (table_name, row_id, reason, label, removed_at) VALUES (?, ?, ?, ?, ?) " +
      "ON CONFLICT (table_name, row_id) DO UPDATE SET reason = excluded.reason, label = COALESCE(excluded.label, label), removed_at = excluded.removed_at",
    [table, id, reason, label === null ? null : JSON.stringify(label), now],
  );
  await db.execute(
    "DELETE FROM sync_removed_rows WHERE rowid NOT IN (SELECT rowid FROM sync_removed_rows ORDER BY removed_at DESC, rowid DESC LIMIT ?)",
    [REMOVED_ROWS_CAP],
  );
  await hardDeleteRow(table, id);
}

/** Oldest first. */
export async function readRemovedRows(): Promise<RemovedRow[]> {
  const db = await getDatabase();
  const rows = await db.select<{ table_name: string; row_id: string; reason: unknown; label: unknown; removed_at: unknown }>(
    "SELECT table_name, row_id, reason, label, removed_at FROM sync_removed_rows ORDER BY removed_at, rowid",
  );
  return rows.map((row) => ({
    table: row.table_name,
    rowId: row.row_id,
    reason: row.reason === "hidden" ? "hidden" : "removed",
    label: parseRemovedRowLabel(row.label),
    at: Number(row.removed_at),
  }));
}

export async function dismissRemovedRow(table: string, rowId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM sync_removed_rows WHERE table_name = ? AND row_id = ?", [table, rowId]);
}
