/** Removes the optimistic rows of refused queued calls for certain: rows that could not be removed are marked and removed later. */
import { getDatabase } from "../../lib/db";
import { removeDuesOptimisticRows } from "./duesRpc";
import type { DeleteMirrorRow, DiscardPatientMadeFor, HardDeleteRow, RpcArgs, RpcQueueEntry } from "../rpcTypes";
import { removeServiceOptimisticRows } from "./serviceRpc";

const MARK_PREFIX = "refused_call_cleanup:";
const LOG = "[gym-sync]";

export interface RowRemovalDeps {
  deleteMirrorRow: DeleteMirrorRow;
  hardDeleteRow: HardDeleteRow;
  discardPatientMadeFor: DiscardPatientMadeFor;
}

export class RefusedCallRowsRemainError extends Error {
  readonly callId: string;

  constructor(callId: string) {
    super(`The rows of refused call ${callId} could not be removed`);
    this.name = "RefusedCallRowsRemainError";
    this.callId = callId;
  }
}

async function removeRows(entry: RpcQueueEntry, deps: RowRemovalDeps): Promise<boolean> {
  const dues = await removeDuesOptimisticRows(entry, deps);
  const services = await removeServiceOptimisticRows(entry, deps);
  return dues && services;
}

/** Kept in local_meta, so the mark survives a restart and goes with the user's other local data. */
export async function markUnremovedRows(entry: RpcQueueEntry): Promise<void> {
  try {
    const db = await getDatabase();
    await db.execute(
      "INSERT INTO local_meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      [MARK_PREFIX + entry.id, JSON.stringify({ id: entry.id, fn: entry.fn, args: entry.args, enqueuedAt: entry.enqueuedAt })],
    );
  } catch (error) {
    console.error(`${LOG} could not mark the rows of a refused call for removal:`, error);
  }
}

function parseMarked(value: unknown): RpcQueueEntry | null {
  if (typeof value !== "string") return null;
  try {
    const parsed = JSON.parse(value) as { id?: unknown; fn?: unknown; args?: unknown; enqueuedAt?: unknown };
    if (typeof parsed.id !== "string" || typeof parsed.fn !== "string") return null;
    const args = typeof parsed.args === "object" && parsed.args !== null ? (parsed.args as RpcArgs) : {};
    return { id: parsed.id, fn: parsed.fn, args, enqueuedAt: typeof parsed.enqueuedAt === "string" ? parsed.enqueuedAt : "" };
  } catch {
    return null;
  }
}

async function forget(key: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM local_meta WHERE key = ?", [key]);
}

/** Tries every marked removal again; a mark goes once its rows are gone. Answers how many marks are left. */
export async function removeMarkedRows(deps: RowRemovalDeps): Promise<number> {
  const db = await getDatabase();
  const marks = await db.select<{ key: string; value: unknown }>("SELECT key, value FROM local_meta WHERE key LIKE ?", [
    `${MARK_PREFIX}%`,
  ]);
  let left = 0;
  for (const mark of marks) {
    const entry = parseMarked(mark.value);
    if (entry === null || (await removeRows(entry, deps))) await forget(mark.key);
    else left += 1;
  }
  return left;
}

/** Before a refused call is dropped, its optimistic rows must be gone; otherwise the call stays listed. */
export async function removeRefusedCallRows(entry: RpcQueueEntry, deps: RowRemovalDeps): Promise<void> {
  if (!(await removeRows(entry, deps))) throw new RefusedCallRowsRemainError(entry.id);
  await forget(MARK_PREFIX + entry.id);
}
