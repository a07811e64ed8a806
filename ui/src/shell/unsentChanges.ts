/** How many changes would be lost by signing out now, each unsent row counted once. */
import { countUnsyncedLocalRows } from "../sync/push/localChanges";
import { readSyncRow } from "../sync/push/pendingRows";
import { countUnsentChanges } from "./syncPillState";

export interface FailureRef {
  table: string;
  rowId: string;
  /** Set when the entry stands for a refused queued call, which was undone here and has nothing left to lose. */
  call?: { id: string };
}

export type PendingRowCheck = (table: string, rowId: string) => Promise<boolean>;

async function isRowStillPending(table: string, rowId: string): Promise<boolean> {
  const row = await readSyncRow(table, rowId);
  return row !== null && Number(row.pending_sync) === 1;
}

/**
 * A refused row that is still pending is already in the local count; one that is no longer pending
 * went through, was discarded or was undone, so nothing of it is left to lose. Answers whether
 * every failure could be checked: one that cannot makes the count unknown.
 */
export async function failuresAllChecked(
  failures: readonly FailureRef[],
  isPending: PendingRowCheck = isRowStillPending,
): Promise<boolean> {
  for (const failure of failures) {
    if (failure.call) continue;
    try {
      await isPending(failure.table, failure.rowId);
    } catch {
      return false;
    }
  }
  return true;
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
  if (!(await failuresAllChecked(sources.failures, sources.isPending))) return null;
  return countUnsentChanges(sources.pendingActions, 0, local);
}
