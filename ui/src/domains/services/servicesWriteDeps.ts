/** What every services write needs: the action context, the mirror, and the follow-up after a write. */
import type { LocalDb } from "../../lib/db";
import { ServiceError } from "../../lib/serviceErrors";
import type { EnqueueOptions } from "../../sync/queue/rpcQueue";
import type { RpcArgs } from "../../sync/rpcTypes";
import type { ServicesSnapshot, ServicesViewer } from "./servicesModel";

const LOG = "[servicesStore]";

export interface ServicesActionContext {
  gymId: string;
  viewer: ServicesViewer;
  snapshot: ServicesSnapshot;
}

export interface ServicesWriteDeps {
  db: LocalDb;
  markPendingSync(table: string, id: string): Promise<void>;
  sync: { syncAfterWrite(): Promise<void>; refreshRpcQueueStatus(): Promise<void> };
  enqueueRpc(fn: string, args: RpcArgs, options?: EnqueueOptions): Promise<string>;
  /** Epoch milliseconds. */
  now(): number;
  newId(): string;
  reload(): Promise<void>;
  /** Lets the active gym take a timezone written here. */
  onGymTimezone(gymId: string, zone: string): void;
}

/** The stored gym, viewer and snapshot every action starts from; NOT_ALLOWED before the first load. */
export function requireActionContext(state: {
  gymId: string | null;
  viewer: ServicesViewer | null;
  snapshot: ServicesSnapshot | null;
}): ServicesActionContext {
  const { gymId, viewer, snapshot } = state;
  if (!gymId || !viewer || !snapshot) throw new ServiceError("NOT_ALLOWED");
  return { gymId, viewer, snapshot };
}

function syncInBackground(deps: ServicesWriteDeps): void {
  void deps.sync.syncAfterWrite().catch((error: unknown) => console.warn(`${LOG} background sync failed:`, error));
}

/** After a mirror row was written as pending: mark it, ask for a sync without waiting, read the snapshot again. */
export async function afterLocalWrite(deps: ServicesWriteDeps, table: string, id: string): Promise<void> {
  await deps.markPendingSync(table, id);
  syncInBackground(deps);
  await deps.reload();
}

export interface QueuedCall {
  fn: string;
  args: RpcArgs;
  /** The optimistic mirror rows; a failure here leaves the call queued. */
  mirror(): Promise<void>;
  /** Logged with the error when the optimistic rows could not be written. */
  mirrorFailure: string;
  /** A patient registered for this call alone, which goes with it if the server refuses the call. */
  madePatientId?: string | null;
}

/** A server-decided action: queue the call first, then mirror it optimistically, recount, sync and reload. */
export async function queueServiceCall(deps: ServicesWriteDeps, call: QueuedCall): Promise<string> {
  const { fn, args, madePatientId } = call;
  const queueId = await (madePatientId ? deps.enqueueRpc(fn, args, { madePatientId }) : deps.enqueueRpc(fn, args));
  try {
    await call.mirror();
  } catch (error) {
    console.warn(`${LOG} ${call.mirrorFailure}`, error);
  }
  await deps.sync.refreshRpcQueueStatus();
  syncInBackground(deps);
  await deps.reload();
  return queueId;
}
