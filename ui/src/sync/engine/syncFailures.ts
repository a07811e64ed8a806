/** The in-memory list of rows the server refused, as the screens show it. */
import { errorMessageOf } from "../errorText";
import type { RefusedCall } from "../rpcTypes";

export const FAILURE_LIST_CAP = 50;
const UNKNOWN_ROW = "(unknown)";

export interface SyncFailure {
  table: string;
  rowId: string;
  message: string;
  /** Epoch milliseconds. */
  at: number;
  /** The refused queued call this entry stands for; such an entry is discarded as that call. */
  call?: RefusedCall;
}

type FailureListener = (failures: SyncFailure[]) => void;

let failures: readonly SyncFailure[] = [];
const listeners = new Set<FailureListener>();

function replace(next: readonly SyncFailure[]): void {
  failures = next;
  for (const listener of [...listeners]) {
    try {
      listener([...failures]);
    } catch (error) {
      console.error("[gym-sync] failure listener threw", error);
    }
  }
}

function rowIdOf(row: unknown): string {
  const id = typeof row === "object" && row !== null ? (row as { id?: unknown }).id : undefined;
  return typeof id === "string" ? id : UNKNOWN_ROW;
}

export function recordFailure(table: string, row: unknown, error: unknown, call?: RefusedCall, now: number = Date.now()): void {
  const entry: SyncFailure = { table, rowId: rowIdOf(row), message: errorMessageOf(error), at: now };
  if (call) entry.call = { id: call.id, fn: call.fn };
  const next = failures.filter((f) => !(f.table === entry.table && f.rowId === entry.rowId));
  next.push(entry);
  replace(next.slice(Math.max(0, next.length - FAILURE_LIST_CAP)));
}

export function removeFailure(table: string, rowId: string): void {
  const next = failures.filter((f) => !(f.table === table && f.rowId === rowId));
  if (next.length !== failures.length) replace(next);
}

export function removeCallFailures(callId: string): void {
  const next = failures.filter((f) => f.call?.id !== callId);
  if (next.length !== failures.length) replace(next);
}

export function retractFailures(table: string, stillPendingIds: ReadonlySet<string>): void {
  // A refused call is not a pushed row: only its discard removes it.
  const next = failures.filter((f) => f.call !== undefined || f.table !== table || stillPendingIds.has(f.rowId));
  if (next.length !== failures.length) replace(next);
}

const clearedListeners = new Set<() => void>();

/** Sign-out empties the list; what else belongs to the user who leaves goes with it. */
export function clearFailures(): void {
  if (failures.length > 0) replace([]);
  for (const listener of [...clearedListeners]) {
    try {
      listener();
    } catch (error) {
      console.error("[gym-sync] failure listener threw", error);
    }
  }
}

export function subscribeFailuresCleared(listener: () => void): () => void {
  clearedListeners.add(listener);
  return () => {
    clearedListeners.delete(listener);
  };
}

export function getFailures(): SyncFailure[] {
  return [...failures];
}

export function subscribeFailures(listener: FailureListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
