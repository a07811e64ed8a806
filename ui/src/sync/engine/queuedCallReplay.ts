/** Replays the queue of server-function calls in the order they were queued, counting their failures. */
import { errorMessageOf } from "../errorText";
import type { RpcQueueEntry } from "../rpcTypes";
import { throwIfAborted, type CycleBudget } from "./cycleBudget";
import type { EngineContext } from "./engineContext";

export const RPC_MAX_ATTEMPTS = 5;

function compareQueueOrder(a: RpcQueueEntry, b: RpcQueueEntry): number {
  if (typeof a.seq === "number" && typeof b.seq === "number") return a.seq - b.seq;
  return Date.parse(a.enqueuedAt) - Date.parse(b.enqueuedAt);
}

/**
 * Answers whether the queue was drained. Before the push (`counted` false) a refused call only defers the
 * replay, since it may depend on rows still to be pushed; after it, failures count towards giving up.
 */
export async function replayQueue(engine: EngineContext, budget: CycleBudget, counted: boolean): Promise<boolean> {
  const { store, logger, prefix, hook } = engine;
  if (!store.getQueuedRpcs) return true;
  if (!store.removeQueuedRpc) {
    logger.warn(`${prefix} getQueuedRpcs is implemented but removeQueuedRpc is missing — skipping RPC drain`);
    return true;
  }
  let entries: RpcQueueEntry[];
  try {
    entries = await store.getQueuedRpcs();
  } catch (error) {
    logger.error(`${prefix} failed to read RPC queue:`, error);
    return true;
  }
  const ordered = [...entries].sort(compareQueueOrder);
  for (const entry of ordered) {
    throwIfAborted(budget);
    let serverError: unknown = null;
    try {
      const { error } = await engine.supabase.rpc(entry.fn, entry.args).abortSignal(budget.abort.signal);
      serverError = error;
    } catch (error) {
      serverError = error;
    }
    if (!serverError) {
      // Accepted calls leave the queue even when the step's time is up.
      await store.removeQueuedRpc(entry.id);
      hook("onRpcReplayed", entry.fn);
      logger.log(`${prefix} replayed RPC ${entry.fn} (${entry.id})`);
      continue;
    }
    throwIfAborted(budget);
    if (!counted) {
      logger.log(`${prefix} RPC ${entry.fn} (${entry.id}) not ready before the push, deferring:`, errorMessageOf(serverError));
      return false;
    }
    if (!(await countRpcFailure(engine, entry, serverError))) return false;
  }
  return true;
}

/** Answers whether the replay may go on with the next call. */
async function countRpcFailure(engine: EngineContext, entry: RpcQueueEntry, serverError: unknown): Promise<boolean> {
  const { store, logger, prefix, hook } = engine;
  if (!store.markRpcAttempt || !store.deadLetterRpc) {
    logger.warn(`${prefix} RPC ${entry.fn} (${entry.id}) failed, halting drain:`, errorMessageOf(serverError));
    hook("onRpcError", entry, serverError);
    return false;
  }
  let attempts: number;
  try {
    attempts = await store.markRpcAttempt(entry.id);
  } catch (error) {
    logger.error(`${prefix} failed to record RPC attempt for ${entry.id}:`, error);
    hook("onRpcError", entry, serverError);
    return false;
  }
  if (attempts >= RPC_MAX_ATTEMPTS) {
    logger.warn(`${prefix} RPC ${entry.fn} (${entry.id}) exhausted ${RPC_MAX_ATTEMPTS} retries, dead-lettering:`, errorMessageOf(serverError));
    try {
      await store.deadLetterRpc(entry.id, serverError);
    } catch (error) {
      // Still pending and may yet be accepted: nothing is undone, and the cycle fails with the cause.
      logger.error(`${prefix} failed to dead-letter RPC ${entry.id}:`, error);
      throw error;
    }
    hook("onRpcDeadLetter", entry, serverError);
    return true;
  }
  logger.warn(`${prefix} RPC ${entry.fn} (${entry.id}) failed (attempt ${attempts}/${RPC_MAX_ATTEMPTS}), halting drain:`, errorMessageOf(serverError));
  hook("onRpcError", entry, serverError);
  return false;
}
