/** How many changes would be lost by signing out now, each unsent row counted once. */
import { countUnsyncedLocalRows } from "../../sync/push/localChanges";
import { readSyncRow } from "../../sync/push/pendingRows";
import { countQueuedRpcsOrUnknown } from "../../sync/queue/rpcQueue";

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

export type Count = () => Promise<number | null>;

export interface UnsentSources {
  failures: readonly FailureRef[];
  countUnsyncedLocalRows?: Count;
  countQueuedCalls?: Count;
  isPending?: PendingRowCheck;
}

/**
 * Reads the mirror and the local queue themselves rather than the sync status, which stays empty
 * until the sync engine has started (as on the screens shown before a profile or gym is loaded).
 */
export async function countUnsentForLogout(sources: UnsentSources): Promise<number | null> {
  const local = await (sources.countUnsyncedLocalRows ?? countUnsyncedLocalRows)();
  if (local === null) return null;
  const queued = await (sources.countQueuedCalls ?? countQueuedRpcsOrUnknown)();
  if (queued === null) return null;
  if (!(await failuresAllChecked(sources.failures, sources.isPending))) return null;
  return queued + local;
}
