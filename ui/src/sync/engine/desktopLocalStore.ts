/** The engine's view of the local bookkeeping. */
import {
  clearPendingSync,
  clearPendingSyncIfUnchanged,
  deadLetterRow,
  getPendingSync,
  hardDeleteRow,
  markRowAttempt,
  readSyncRow,
} from "../push/pendingRows";
import { keepPushedValues, readPushBase, readPushBases, restoreBaseFields } from "../push/pushBases";
import { dropRemovedRow } from "../push/removedRows";
import { deadLetterRpc, getQueuedRpcs, markRpcAttempt, removeQueuedRpc } from "../queue/rpcQueue";
import type { LocalStoreAdapter } from "../syncEngineTypes";

/** `readRow` lets the hooks see a row the server refused before they compensate it. */
export const desktopLocalStore: LocalStoreAdapter & { readRow(table: string, id: string): Promise<Record<string, unknown> | null> } = {
  getPendingSync,
  clearPendingSync,
  clearPendingSyncIfUnchanged,
  hardDeleteRow,
  dropGoneRow: (table, id, reason) => dropRemovedRow(table, id, reason),
  readRow: readSyncRow,
  markRowAttempt,
  deadLetterRow,
  readPushBase,
  readPushBases,
  restoreBaseFields,
  keepPushedValues,
  getQueuedRpcs,
  removeQueuedRpc,
  markRpcAttempt,
  deadLetterRpc,
};
