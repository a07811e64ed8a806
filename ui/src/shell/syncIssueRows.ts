import type { DeadLetterEntry } from "../sync/pendingRows";
import type { SyncFailure } from "../sync/syncFailures";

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
  for (const failure of failures) add(failure.table, failure.rowId, false);
  return rows;
}
