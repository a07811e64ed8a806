/**
 * A patient registered for one queued booking alone goes when the server refuses that booking: here at
 * once, and on the server through a queued discard, unless something else on this device uses it by now.
 */
import { getDatabase } from "../../../lib/db";
import type { PatientDiscardDeps } from "../../../sync/queue/patientsMadeForCalls";
import { holdRowsUntilQueued } from "../../../sync/queue/queuedCallHolds";
import { DISCARD_UNUSED_PATIENT, discardUnusedPatientArgs } from "../../../sync/queue/serviceRpc";
import { textArg, type RpcQueueEntry } from "../../../sync/rpcTypes";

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

/**
 * The row goes here first, so no later push can bring it to the server after the discard; the queued
 * discard then removes it there, when it got there.
 */
export async function discardUnusedPatientMadeFor(entry: RpcQueueEntry, patientId: string, deps: PatientDiscardDeps): Promise<void> {
  if (patientId !== textArg(entry.args, "p_patient_id") || (await isPatientInUse(patientId, entry))) return;
  const args = discardUnusedPatientArgs(patientId);
  const release = holdRowsUntilQueued(DISCARD_UNUSED_PATIENT, args);
  try {
    await deps.hardDeleteRow("gym_service_patients", patientId);
    await deps.enqueueRpc(DISCARD_UNUSED_PATIENT, args);
  } finally {
    release();
  }
}
