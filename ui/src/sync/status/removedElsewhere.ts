/** Rows whose local change was dropped because another device had removed them from the server. */
import { subscribeFailuresCleared } from "../engine/syncFailures";

export interface RemovedElsewhere {
  table: string;
  rowId: string;
  /** Epoch milliseconds. */
  at: number;
}

type Listener = (rows: readonly RemovedElsewhere[]) => void;

export const REMOVED_ELSEWHERE_CAP = 50;

let removed: readonly RemovedElsewhere[] = [];
const listeners = new Set<Listener>();

function replace(next: readonly RemovedElsewhere[]): void {
  removed = next;
  for (const listener of [...listeners]) {
    try {
      listener(removed);
    } catch (error) {
      console.error("[gym-sync] removed-row listener threw", error);
    }
  }
}

export function recordRemovedElsewhere(table: string, rowId: string, now: number = Date.now()): void {
  const next = removed.filter((r) => !(r.table === table && r.rowId === rowId));
  next.push({ table, rowId, at: now });
  replace(next.slice(Math.max(0, next.length - REMOVED_ELSEWHERE_CAP)));
}

export function dismissRemovedElsewhere(table: string, rowId: string): void {
  const next = removed.filter((r) => !(r.table === table && r.rowId === rowId));
  if (next.length !== removed.length) replace(next);
}

export function getRemovedElsewhere(): readonly RemovedElsewhere[] {
  return removed;
}

export function subscribeRemovedElsewhere(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// They belong to the user who signs out.
subscribeFailuresCleared(() => {
  if (removed.length > 0) replace([]);
});
