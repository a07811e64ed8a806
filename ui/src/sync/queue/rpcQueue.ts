/** The local first-in, first-out queue of server-function calls. */
import { getDatabase, randomUuid } from "../../lib/db";
import { errorMessageOf } from "../errorText";
import { forgetPatientMadeFor, rememberPatientMadeFor } from "./patientsMadeForCalls";
import { holdClock, holdRowsOfCall, holdRowsOfQueue, releaseRowsOfCall } from "./queuedCallHolds";
import { SERVICE_MIRROR_TABLES, SERVICE_RPC_FNS } from "./serviceRpc";
import type { RpcArgs, RpcQueueEntry } from "../rpcTypes";

export type { RpcQueueEntry } from "../rpcTypes";
export type RpcQueueStatus = "pending" | "dead";

export { SERVICE_MIRROR_TABLES };

const LOG = "[gym-desktop/db]";

export class InvalidServiceMirrorTableError extends Error {
  readonly table: string;

  constructor(table: string) {
    super(`Invalid service mirror table: ${table}`);
    this.name = "InvalidServiceMirrorTableError";
    this.table = table;
  }
}

function isPlainObject(value: unknown): value is RpcArgs {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function parseArgs(text: unknown): RpcArgs {
  if (typeof text !== "string") return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isPlainObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export interface EnqueueOptions {
  /** A patient registered for this call alone, to be removed with the call's rows if the server refuses it. */
  madePatientId?: string | null;
}

export async function enqueueRpc(fn: string, args: RpcArgs, options: EnqueueOptions = {}): Promise<string> {
  if (typeof fn !== "string" || fn === "") throw new TypeError("enqueueRpc needs a server function name");
  if (!isPlainObject(args)) throw new TypeError(`enqueueRpc(${fn}) needs an arguments object`);
  const id = randomUuid();
  holdRowsOfCall(id, fn, args);
  try {
    // Before the call itself, so no replay can find the call without it.
    if (options.madePatientId) await rememberPatientMadeFor(id, options.madePatientId);
    const db = await getDatabase();
    await db.execute("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES (?, ?, ?, ?)", [
      id,
      fn,
      JSON.stringify(args),
      Date.now(),
    ]);
  } catch (error) {
    releaseRowsOfCall(id);
    if (options.madePatientId) await forgetMadePatient(id);
    throw error;
  }
  return id;
}

// A damaged time must not hide the whole queue from the replay.
function isoFromMillis(value: unknown): string {
  const ms = Number(value);
  return new Date(Number.isFinite(ms) && Math.abs(ms) <= 8.64e15 ? ms : 0).toISOString();
}

interface QueueRecord {
  seq: unknown;
  id: string;
  fn: string;
  args: unknown;
  enqueued_at: unknown;
}

/**
 * Pending calls in the order they were queued. The rowid grows with every insert, so it keeps
 * that order even for calls queued within one millisecond or across a clock change.
 */
export async function getQueuedRpcs(): Promise<RpcQueueEntry[]> {
  try {
    const readStarted = holdClock();
    const db = await getDatabase();
    const rows = await db.select<QueueRecord>(
      "SELECT rowid AS seq, id, fn, args, enqueued_at FROM sync_rpc_queue WHERE status = 'pending' ORDER BY rowid ASC",
    );
    const entries = rows.map((row) => ({
      id: row.id,
      fn: row.fn,
      args: parseArgs(row.args),
      enqueuedAt: isoFromMillis(row.enqueued_at),
      seq: Number(row.seq),
    }));
    // A reload starts with no holds, and a call may leave the queue by other ways than the replay.
    holdRowsOfQueue(entries, readStarted);
    return entries;
  } catch (error) {
    console.error(`${LOG} getQueuedRpcs failed:`, error);
    return [];
  }
}

/** Fails when the call could not be removed: an accepted call left queued would be sent again. */
export async function removeQueuedRpc(id: string): Promise<void> {
  try {
    const db = await getDatabase();
    await db.execute("DELETE FROM sync_rpc_queue WHERE id = ?", [id]);
    releaseRowsOfCall(id);
  } catch (error) {
    console.error(`${LOG} removeQueuedRpc(${id}) failed:`, error);
    throw error;
  }
  await forgetMadePatient(id);
}

// A leftover is only clutter: nothing but the compensation of a refusal reads it, and that call has none coming.
async function forgetMadePatient(id: string): Promise<void> {
  try {
    await forgetPatientMadeFor(id);
  } catch (error) {
    console.error(`${LOG} could not forget the patient made for call ${id}:`, error);
  }
}

export async function markRpcAttempt(id: string): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ retry_count: unknown }>(
    "UPDATE sync_rpc_queue SET retry_count = retry_count + 1 WHERE id = ? RETURNING retry_count",
    [id],
  );
  const count = Number(rows[0]?.retry_count);
  return rows.length > 0 && Number.isFinite(count) ? count : 0;
}

/** Fails when the call could not be marked: it is still pending and may yet be accepted, so nothing may be undone. */
export async function deadLetterRpc(id: string, error: unknown): Promise<void> {
  try {
    const db = await getDatabase();
    await db.execute("UPDATE sync_rpc_queue SET status = 'dead', last_error = ? WHERE id = ?", [
      errorMessageOf(error),
      id,
    ]);
    // Its optimistic rows are undone; the next pull brings the server's.
    releaseRowsOfCall(id);
  } catch (dbError) {
    console.error(`${LOG} deadLetterRpc(${id}) failed:`, dbError);
    throw dbError;
  }
}

export interface DeadRpc {
  id: string;
  fn: string;
}

/** Calls given up for good (already undone on this device), oldest first, for the user to see and dismiss. */
export async function getDeadRpcs(): Promise<DeadRpc[]> {
  const db = await getDatabase();
  const rows = await db.select<{ id: string; fn: string }>(
    "SELECT id, fn FROM sync_rpc_queue WHERE status = 'dead' ORDER BY rowid ASC",
  );
  return rows.map((row) => ({ id: row.id, fn: row.fn }));
}

/** One given-up call with its arguments, or null when there is none with that id. */
export async function getDeadRpc(id: string): Promise<RpcQueueEntry | null> {
  const db = await getDatabase();
  const rows = await db.select<QueueRecord>(
    "SELECT rowid AS seq, id, fn, args, enqueued_at FROM sync_rpc_queue WHERE id = ? AND status = 'dead'",
    [id],
  );
  const row = rows[0];
  return row ? { id: row.id, fn: row.fn, args: parseArgs(row.args), enqueuedAt: isoFromMillis(row.enqueued_at), seq: Number(row.seq) } : null;
}

/** Removes a given-up call; a pending call with that id is never touched. */
export async function discardDeadRpc(id: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM sync_rpc_queue WHERE id = ? AND status = 'dead'", [id]);
  await forgetMadePatient(id);
}

async function countPending(extraCondition: string, values: readonly unknown[]): Promise<number | null> {
  const db = await getDatabase();
  const rows = await db.select<{ n: unknown }>(
    `SELECT COUNT(*) as n FROM sync_rpc_queue WHERE status = 'pending'${extraCondition}`,
    values,
  );
  if (rows.length === 0) return null;
  const n = rows[0].n;
  return typeof n === "number" && Number.isFinite(n) ? n : null;
}

export async function countQueuedRpcs(): Promise<number> {
  try {
    return (await countPending("", [])) ?? 0;
  } catch (error) {
    console.error(`${LOG} countQueuedRpcs failed:`, error);
    return 0;
  }
}

/** The pending calls, or null when they cannot be counted (for callers that must not take a failure for none). */
export async function countQueuedRpcsOrUnknown(): Promise<number | null> {
  try {
    return await countPending("", []);
  } catch (error) {
    console.error(`${LOG} countQueuedRpcsOrUnknown failed:`, error);
    return null;
  }
}

async function confirmedEmpty(name: string, extraCondition: string, values: readonly unknown[]): Promise<boolean> {
  try {
    return (await countPending(extraCondition, values)) === 0;
  } catch (error) {
    console.error(`${LOG} ${name} failed (fail-closed):`, error);
    return false;
  }
}

export function isRpcQueueConfirmedEmpty(): Promise<boolean> {
  return confirmedEmpty("isRpcQueueConfirmedEmpty", "", []);
}

export function isDuesRpcQueueConfirmedEmpty(): Promise<boolean> {
  return confirmedEmpty("isDuesRpcQueueConfirmedEmpty", " AND fn = 'register_dues_payment'", []);
}

export function isServicesRpcQueueConfirmedEmpty(): Promise<boolean> {
  const placeholders = SERVICE_RPC_FNS.map(() => "?").join(", ");
  return confirmedEmpty("isServicesRpcQueueConfirmedEmpty", ` AND fn IN (${placeholders})`, SERVICE_RPC_FNS);
}

export async function deleteMirrorRow(table: string, id: string): Promise<void> {
  if (!(SERVICE_MIRROR_TABLES as readonly string[]).includes(table)) throw new InvalidServiceMirrorTableError(table);
  const db = await getDatabase();
  await db.execute(`DELETE FROM ${table} WHERE id = ?`, [id]);
}
