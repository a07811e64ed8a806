/** How this device undoes the rows of a refused queued call: the mirror's own removals, bound once for every caller. */
import { hardDeleteRow } from "../push/pendingRows";
import { discardPatientMadeFor } from "../queue/patientsMadeForCalls";
import type { RowRemovalDeps } from "../queue/refusedCallCleanup";
import { deleteMirrorRow, enqueueRpc } from "../queue/rpcQueue";

export const refusedCallRowRemoval: RowRemovalDeps = {
  deleteMirrorRow,
  hardDeleteRow,
  discardPatientMadeFor: (entry) => discardPatientMadeFor(entry, { hardDeleteRow, enqueueRpc }),
};
