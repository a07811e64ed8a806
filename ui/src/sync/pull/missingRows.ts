/**
 * The prune: local rows a whole read of the server did not return, gone in one statement, except
 * those holding a local change or standing for a queued call.
 */
import { getDatabase } from "../../lib/db";
import { heldRows } from "../queue/queuedCallHolds";
import { SQL_NAME } from "./rowWriter";

export interface PruneScope {
  table: string;
  /** Column and value that bound the prune (e.g. the gym); a list bounds it to rows holding any of them. */
  scopeColumn: string;
  scopeValue: string | readonly string[];
  /** Whether the table has `deleted_at`. */
  tombstones: boolean;
  /** Tombstones with no local change, kept only until the server lets the record go, go too once it has. */
  settledTombstones?: boolean;
  /** False for the read mirrors, which carry no pending flag and are guarded by the queue instead. */
  pendingFlag?: boolean;
  /** Only rows whose `column` (an instant in seconds) is later than `after`: a read bounded in time. */
  later?: { column: string; after: number };
}

/**
 * Deletes, in one statement, the scoped local rows whose id the server did not return and that
 * carry no local change nor stand for a queued call. Answers the number deleted.
 */
export async function deleteMissingRows(scope: PruneScope, serverIds: readonly string[]): Promise<number> {
  if (!SQL_NAME.test(scope.table) || !SQL_NAME.test(scope.scopeColumn) || (scope.later && !SQL_NAME.test(scope.later.column))) {
    throw new Error(`Invalid prune target: ${scope.table}.${scope.scopeColumn}`);
  }
  const db = await getDatabase();
  const held = heldRows(scope.table);
  if (held.all) return 0;
  const list = typeof scope.scopeValue !== "string";
  const result = await db.execute(
    `DELETE FROM "${scope.table}" WHERE ` +
      (list ? `"${scope.scopeColumn}" IN (SELECT value FROM json_each(?)) ` : `"${scope.scopeColumn}" = ? `) +
      "AND id NOT IN (SELECT value FROM json_each(?))" +
      (scope.pendingFlag === false ? "" : " AND pending_sync IS NOT 1") +
      (scope.tombstones && !scope.settledTombstones ? " AND deleted_at IS NULL" : "") +
      (scope.later ? ` AND "${scope.later.column}" > ?` : ""),
    [
      list ? JSON.stringify(scope.scopeValue) : scope.scopeValue,
      JSON.stringify([...serverIds, ...held.ids]),
      ...(scope.later ? [scope.later.after] : []),
    ],
  );
  return result.rowsAffected;
}
