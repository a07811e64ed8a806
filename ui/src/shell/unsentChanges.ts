/** How many changes would be lost by signing out now, each unsent row counted once. */
import { countUnsyncedLocalRows } from "../sync/localChanges";
import { readSyncRow } from "../sync/pendingRows";
import { countUnsentChanges } from "./syncPillState";

export interface FailureRef {
  table: string;
  rowId: string;
}

export type PendingRowCheck = (table: string, rowId: string) => Promise<boolean>;

async function isRowStillPending(table: string, rowId: string): Promise<boolean> {
  const row = await readSyncRow(table, rowId);
  return row !== null && Number(row.pending_sync) === 1;
}

/**
 * A refused row normally stays pending and so is already in the local count; only failures
 * whose row is not pending any more (or cannot be checked) add to it.
 */
export async function countFailuresOutsidePendingRows(
  failures: readonly FailureRef[],
  isPending: PendingRowCheck = isRowStillPending,
): Promise<number> {
  let outside = 0;
  for (const failure of failures) {
    let pending = false;
    try {
      pending = await isPending(failure.table, failure.rowId);
    } catch {
      pending = false;
    }
    if (!pending) outside += 1;
  }
  return outside;
}

export interface UnsentSources {
  pendingActions: number;
  failures: readonly FailureRef[];
  countUnsyncedLocalRows?: () => Promise<number | null>;
  isPending?: PendingRowCheck;
}

export async function countUnsentForLogout(sources: UnsentSources): Promise<number | null> {
  const local = await (sources.countUnsyncedLocalRows ?? countUnsyncedLocalRows)();
  if (local === null) return null;
  const failures = await countFailuresOutsidePendingRows(sources.failures, sources.isPending);
  return countUnsentChanges(sources.pendingActions, failures, local);
}
