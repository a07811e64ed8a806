/**
 * Patients registered for one queued booking alone. The call remembers its patient here, beside its
 * arguments (which go to the server as they are), so that when the server refuses the booking the
 * patient goes with it: here at once, and on the server through a queued discard.
 */
import { getDatabase } from "../../lib/db";
import { textArg, type HardDeleteRow, type RpcArgs, type RpcQueueEntry } from "../rpcTypes";
import { holdRowsUntilQueued } from "./queuedCallHolds";
import { DISCARD_UNUSED_PATIENT, discardUnusedPatientArgs } from "./serviceRpc";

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

/**
 * Whether anything on this device still uses the patient besides the call's own seat: another seat,
 * a pack, a note, a consent, or another call still queued for it.
 */
async function isPatientInUse(patientId: string, entry: RpcQueueEntry): Promise<boolean> {
  const db = await getDatabase();
  const rows = await db.select<{ used: unknown }>(
    "SELECT EXISTS (SELECT 1 FROM gym_service_attendees WHERE patient_id = ? AND id IS NOT ?)" +
      " OR EXISTS (SELECT 1 FROM gym_service_packs WHERE patient_id = ?)" +
      " OR EXISTS (SELECT 1 FROM gym_service_patient_notes WHERE patient_id = ?)" +
      " OR EXISTS (SELECT 1 FROM gym_service_patient_consents WHERE patient_id = ?)" +
      " OR EXISTS (SELECT 1 FROM sync_rpc_queue WHERE status = 'pending' AND id <> ? AND fn <> ?" +
      " AND CASE WHEN json_valid(args) THEN json_extract(args, '$.p_patient_id') END = ?) AS used",
    [patientId, textArg(entry.args, "p_attendee_id"), patientId, patientId, patientId, entry.id, DISCARD_UNUSED_PATIENT, patientId],
  );
  return Number(rows[0]?.used) !== 0;
}

export interface PatientDiscardDeps {
  hardDeleteRow: HardDeleteRow;
  enqueueRpc(fn: string, args: RpcArgs): Promise<string>;
}

/**
 * Removes the patient a refused call registered, unless something else uses it by now. The row goes
 * here first, so no later push can bring it to the server after the discard; the queued discard then
 * removes it there, when it got there. Fails, keeping what it remembers, when a step could not run.
 */
export async function discardPatientMadeFor(entry: RpcQueueEntry, deps: PatientDiscardDeps): Promise<void> {
  const patientId = await patientMadeFor(entry.id);
  if (patientId === null) return;
  if (patientId === textArg(entry.args, "p_patient_id") && !(await isPatientInUse(patientId, entry))) {
    const args = discardUnusedPatientArgs(patientId);
    const release = holdRowsUntilQueued(DISCARD_UNUSED_PATIENT, args);
    try {
      await deps.hardDeleteRow("gym_service_patients", patientId);
      await deps.enqueueRpc(DISCARD_UNUSED_PATIENT, args);
    } finally {
      release();
    }
  }
  await forgetPatientMadeFor(entry.id);
}
