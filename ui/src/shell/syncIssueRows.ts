/** The entries of the unsent-changes drawer: refused rows, and refused calls each listed once. */
import { DUES_RPC_FNS } from "../sync/queue/duesRpc";
import type { DeadLetterEntry } from "../sync/push/pendingRows";
import type { DeadRpc } from "../sync/queue/rpcQueue";
import { SERVICE_RPC_FNS } from "../sync/queue/serviceRpc";
import type { SyncFailure } from "../sync/engine/syncFailures";

export interface SyncIssueRow {
  table: string;
  rowId: string;
  gaveUp: boolean;
}

/** Given-up rows first, then refused rows not already listed. */
export function syncIssueRows(deadLettered: readonly DeadLetterEntry[], failures: readonly SyncFailure[]): SyncIssueRow[] {
  const rows: SyncIssueRow[] = [];
  const seen = new Set<string>();
  const add = (table: string, rowId: string, gaveUp: boolean) => {
    const key = `${table}:${rowId}`;
    if (seen.has(key)) return;
    seen.add(key);
    rows.push({ table, rowId, gaveUp });
  };
  for (const entry of deadLettered) add(entry.table, entry.rowId, true);
  for (const failure of failures) if (!failure.call) add(failure.table, failure.rowId, false);
  return rows;
}

/** Given-up calls, then calls refused in this session that the queue does not list (yet). */
export function refusedCallRows(deadCalls: readonly DeadRpc[], failures: readonly SyncFailure[]): DeadRpc[] {
  const calls = [...deadCalls];
  const seen = new Set(calls.map((call) => call.id));
  for (const failure of failures) {
    if (!failure.call || seen.has(failure.call.id)) continue;
    seen.add(failure.call.id);
    calls.push({ id: failure.call.id, fn: failure.call.fn });
  }
  return calls;
}

/**
 * Entries of the drawer that stay refused until someone acts on them: given-up rows and refused
 * calls. Dead calls are read back from the queue, so they are still counted after a restart.
 */
export function givenUpEntryCount(
  deadLettered: readonly DeadLetterEntry[],
  deadCalls: readonly DeadRpc[],
  failures: readonly SyncFailure[],
): number {
  return syncIssueRows(deadLettered, failures).filter((row) => row.gaveUp).length + refusedCallRows(deadCalls, failures).length;
}

const NAMED_CALLS: ReadonlySet<string> = new Set<string>([...DUES_RPC_FNS, ...SERVICE_RPC_FNS]);

/** The translation key naming what a refused call was meant to do. */
export function refusedCallTitleKey(fn: string): string {
  return NAMED_CALLS.has(fn) ? `sync.call.${fn}` : "sync.issues.deadCall";
}
