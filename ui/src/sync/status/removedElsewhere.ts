/** The notices of local changes dropped because their row is gone from this user's view of the server, as the screens show them. */
import { subscribeFailuresCleared } from "../engine/syncFailures";
import { dismissRemovedRow, readRemovedRows, type RemovedRow } from "../push/removedRows";

export type RemovedElsewhere = RemovedRow;

type Listener = (rows: readonly RemovedElsewhere[]) => void;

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

/** Reads the notices kept in the mirror; a failed read keeps the list shown. */
export async function refreshRemovedElsewhere(): Promise<void> {
  try {
    replace(await readRemovedRows());
  } catch (error) {
    console.error("[gym-sync] could not read the removed-row notices:", error);
  }
}

export async function dismissRemovedElsewhere(table: string, rowId: string): Promise<void> {
  await dismissRemovedRow(table, rowId);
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

// They belong to the user who signs out; the wipe empties their table.
subscribeFailuresCleared(() => {
  if (removed.length > 0) replace([]);
});
