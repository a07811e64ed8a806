import { getDatabase } from "../lib/db";
import { UNDO_WINDOW_MS, UNDOABLE_DELETE_TABLES } from "../sync/push/undoWindow";

/**
 * Closes the undo window of every recent deletion, so the sign-out flush pushes it instead of the
 * wipe discarding it; after sign-out nothing can be undone anyway. Only the local `deleted_at` moves:
 * a tombstone reaches the server as a delete by id.
 */
export async function releaseHeldTombstones(nowMs: number = Date.now()): Promise<void> {
  const closedAt = Math.floor((nowMs - UNDO_WINDOW_MS) / 1000);
  const db = await getDatabase();
  for (const table of UNDOABLE_DELETE_TABLES) {
    await db.execute(`UPDATE ${table} SET deleted_at = ? WHERE pending_sync = 1 AND deleted_at > ?`, [closedAt, closedAt]);
  }
}
