/** What the sidebar's sync indicator shows, and how many changes have not reached the server. */

export type SyncPillState = "synced" | "syncing" | "incomplete" | "pending" | "offline" | "unreachable" | "attention";

export interface SyncPillInput {
  isOnline: boolean;
  /** The network is up but the last cycle could not reach the backend. */
  backendUnreachable?: boolean;
  isSyncing: boolean;
  /** The last cycle left work undone, so the mirror may lack rows the server has. */
  syncIncomplete?: boolean;
  hasPendingChanges: boolean;
  pendingUnknown: boolean;
  failureCount: number;
  deadLetterCount: number;
  /** Notices of changes dropped because their row is gone from the server's view; they last until dismissed. */
  droppedCount?: number;
}

export type SyncPillDetail =
  | { kind: "notSent"; count: number }
  | { kind: "waiting"; count: number }
  | { kind: "lastSync"; at: number };

export interface SyncPillDetailInput {
  state: SyncPillState;
  notSent: number;
  /** Null while the local count is unknown. */
  pendingCount: number | null;
  lastSyncAt: number | null;
}

export function syncPillState(input: SyncPillInput): SyncPillState {
  if (input.deadLetterCount > 0 || (input.droppedCount ?? 0) > 0) return "attention";
  if (!input.isOnline) return "offline";
  if (input.backendUnreachable && !input.isSyncing) return "unreachable";
  if (input.failureCount > 0) return "attention";
  if (input.isSyncing) return "syncing";
  if (input.syncIncomplete) return "incomplete";
  if (input.hasPendingChanges || input.pendingUnknown) return "pending";
  return "synced";
}

export function syncPillDetail(input: SyncPillDetailInput): SyncPillDetail | null {
  switch (input.state) {
    case "attention":
      return input.notSent > 0 ? { kind: "notSent", count: input.notSent } : null;
    case "incomplete":
    case "pending":
    case "offline":
    case "unreachable":
      return input.pendingCount !== null && input.pendingCount > 0 ? { kind: "waiting", count: input.pendingCount } : null;
    case "synced":
      return input.lastSyncAt !== null ? { kind: "lastSync", at: input.lastSyncAt } : null;
    case "syncing":
      return null;
  }
}

/** Null when the local rows cannot be counted. */
export function countUnsentChanges(queuedActions: number, pushFailures: number, unsyncedLocalRows: number | null): number | null {
  if (unsyncedLocalRows === null) return null;
  return queuedActions + pushFailures + unsyncedLocalRows;
}
