/** The engine's view of the local bookkeeping. */
import {
  clearPendingSync,
  clearPendingSyncIfUnchanged,
  deadLetterRow,
  getPendingSync,
  hardDeleteRow,
  markRowAttempt,
} from "./pendingRows";
import { deadLetterRpc, getQueuedRpcs, markRpcAttempt, removeQueuedRpc } from "./rpcQueue";
import type { LocalStoreAdapter } from "./syncEngineTypes";

export const desktopLocalStore: LocalStoreAdapter = {
  getPendingSync,
  clearPendingSync,
  clearPendingSyncIfUnchanged,
  hardDeleteRow,
  markRowAttempt,
  deadLetterRow,
  getQueuedRpcs,
  removeQueuedRpc,
  markRpcAttempt,
  deadLetterRpc,
};
