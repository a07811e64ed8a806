/** Deletions that can be undone from a toast are held back from the push for a short window. */

export const UNDO_TOAST_MS = 6000;
export const UNDO_WINDOW_MS = UNDO_TOAST_MS + 2000;
export const SYNC_AFTER_UNDO_WINDOW_MS = UNDO_WINDOW_MS + 500;
export const UNDOABLE_DELETE_TABLES = ["gym_finances", "gym_class_templates", "routines", "gym_member_billing"] as const;

export interface UndoHandle {
  /** Epoch milliseconds of the delete. */
  deletedAtMs: number;
  /** True when the row was restored; false when it is gone or the window has passed. */
  undo(): Promise<boolean>;
}

function isUndoableTable(table: string): boolean {
  return (UNDOABLE_DELETE_TABLES as readonly string[]).includes(table);
}

/** Whether a stored `deleted_at` (Unix seconds) is still inside the undo window. */
export function isFreshTombstone(deletedAtSeconds: unknown, nowMs: number = Date.now()): boolean {
  if (typeof deletedAtSeconds !== "number" || !Number.isFinite(deletedAtSeconds) || deletedAtSeconds <= 0) return false;
  return deletedAtSeconds * 1000 + UNDO_WINDOW_MS > nowMs;
}

export function dropFreshTombstones<Row extends Record<string, unknown>>(
  table: string,
  rows: readonly Row[],
  nowMs: number = Date.now(),
): Row[] {
  if (!isUndoableTable(table)) return [...rows];
  return rows.filter((row) => !isFreshTombstone(row.deleted_at, nowMs));
}

export function isWithinUndoWindow(deletedAt: Date | number | null, nowMs: number = Date.now()): boolean {
  if (deletedAt === null) return false;
  const ms = deletedAt instanceof Date ? deletedAt.getTime() : deletedAt;
  return isFreshTombstone(Math.floor(ms / 1000), nowMs);
}

export function scheduleSyncAfterUndoWindow(callback: () => void): ReturnType<typeof setTimeout> {
  return setTimeout(callback, SYNC_AFTER_UNDO_WINDOW_MS);
}
