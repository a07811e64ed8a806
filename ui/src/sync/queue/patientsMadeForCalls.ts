/**
 * Patients registered for one queued booking alone. The call remembers its patient here, beside its
 * arguments (which go to the server as they are), so that when the server refuses the booking the
 * services domain can take the patient away with it.
 */
import { getDatabase } from "../../lib/db";
import type { HardDeleteRow, RpcArgs, RpcQueueEntry } from "../rpcTypes";

const KEY_PREFIX = "patient_made_for_call:";

/** Kept in local_meta, so it survives a restart as long as the call does. */
export async function rememberPatientMadeFor(callId: string, patientId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO local_meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    [KEY_PREFIX + callId, patientId],
  );
}

export async function forgetPatientMadeFor(callId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM local_meta WHERE key = ?", [KEY_PREFIX + callId]);
}

async function patientMadeFor(callId: string): Promise<string | null> {
  const db = await getDatabase();
  const rows = await db.select<{ value: unknown }>("SELECT value FROM local_meta WHERE key = ?", [KEY_PREFIX + callId]);
  const value = rows[0]?.value;
  return typeof value === "string" && value !== "" ? value : null;
}

export interface PatientDiscardDeps {
  hardDeleteRow: HardDeleteRow;
  enqueueRpc(fn: string, args: RpcArgs): Promise<string>;
}

/** What the services domain does with the patient of a refused call; registered from above. */
export type MadePatientDiscard = (entry: RpcQueueEntry, patientId: string, deps: PatientDiscardDeps) => Promise<void>;

let discardMadePatient: MadePatientDiscard | null = null;

export function registerMadePatientDiscard(discard: MadePatientDiscard): void {
  discardMadePatient = discard;
}

export class NoPatientDiscardError extends Error {
  constructor() {
    super("No discard of the patients made for calls is registered");
    this.name = "NoPatientDiscardError";
  }
}

/**
 * Hands the patient a refused call registered to the registered discard, then forgets it. Fails,
 * keeping what it remembers, when a step could not run.
 */
export async function discardPatientMadeFor(entry: RpcQueueEntry, deps: PatientDiscardDeps): Promise<void> {
  const patientId = await patientMadeFor(entry.id);
  if (patientId === null) return;
  if (!discardMadePatient) throw new NoPatientDiscardError();
  await discardMadePatient(entry, patientId, deps);
  await forgetPatientMadeFor(entry.id);
}
