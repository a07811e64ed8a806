/** The application's one entry point to synchronisation: engine, local-store adapter and hooks. */
import type { SupabaseClient } from "@supabase/supabase-js";
import { backendClient } from "../../backend/backendClient";
import { replaceActiveGyms } from "../pull/activeGyms";
import { boundedSeenSet } from "./boundedSeenSet";
import { createPullCoverage } from "./pullCoverage";
import { browserConnectivity } from "./connectivity";
import { compensateDuesRpc } from "../queue/duesRpc";
import { desktopLocalStore } from "./desktopLocalStore";
import { getPendingSync } from "../push/pendingRows";
import { advancePullGeneration, currentPullGeneration } from "../pull/pullGeneration";
import { createMirrorPull } from "../pull/pullMirror";
import { desktopPushTables } from "../push/pushTables";
import { countQueuedRpcs, deadLetterRpc } from "../queue/rpcQueue";
import type { RpcQueueEntry } from "../rpcTypes";
import { compensateServiceRpc, isServiceBusinessRefusal, isServiceRpc } from "../queue/serviceRpc";
import { isOnline, createSyncEngine } from "./syncEngine";
import type {
  ConnectivitySource,
  PullHandler,
  SyncEngine,
  SyncHooks,
  SyncLogger,
} from "../syncEngineTypes";
import { recordFailure, removeFailure, retractFailures } from "./syncFailures";
import { notifyPushRefusal } from "../push/pushRefusals";
import { markUnremovedRows, removeMarkedRows } from "../queue/refusedCallCleanup";
import { refusedCallRowRemoval } from "./refusedCallRowRemoval";

export const SYNC_ENGINE_LABEL = "gym-desktop-sync";
const SEEN_RPC_LIMIT = 200;
const LOG = "[gym-sync]";

export interface RpcQueueSnapshot {
  pendingCount: number;
  lastFailedFn: string | null;
}

export type RpcDeadLetterListener = (entry: RpcQueueEntry, error: unknown) => void;
export type RowGoneListener = (table: string, rowId: string) => void;

export interface SyncService {
  initialize(): void;
  stop(): void;
  sync(): Promise<void>;
  syncAfterWrite(): Promise<void>;
  syncIfConnected(): Promise<void>;
  setActiveGyms(gymIds: readonly string[]): Promise<void>;
  /**
   * A sync that reads rows changed on the server at `changedAt` (epoch milliseconds): the cycle under
   * way or the last completed one when it began after the change, else a new one.
   */
  syncForChange(changedAt: number): Promise<void>;
  refreshRpcQueueStatus(): Promise<void>;
  subscribeRpcQueueStatus(listener: (snapshot: RpcQueueSnapshot) => void): () => void;
  subscribeRpcDeadLetter(listener: RpcDeadLetterListener): () => void;
  /** Rows whose local change was dropped because the server no longer has them. */
  subscribeRowGoneOnServer(listener: RowGoneListener): () => void;
  readonly engine: SyncEngine;
  /** The reactions the engine calls (`desktopSyncHooks`). */
  readonly hooks: SyncHooks;
}

export interface SyncServiceOptions {
  client?: SupabaseClient;
  connectivity?: ConnectivitySource;
  logger?: SyncLogger;
  pull?: PullHandler;
  /** Engine settings other than its collaborators; tests shorten the timers. */
  engine?: { intervalMs?: number; cycleTimeoutMs?: number; connectivityDebounceMs?: number; userFetchTimeoutMs?: number };
}

function notifyAll<A extends unknown[]>(listeners: Iterable<(...args: A) => void>, args: A, failure: string): void {
  for (const listener of [...listeners]) {
    try {
      listener(...args);
    } catch (error) {
      console.error(failure, error);
    }
  }
}

export function createSyncService(options: SyncServiceOptions = {}): SyncService {
  const client = options.client ?? backendClient;
  const connectivity = options.connectivity ?? browserConnectivity;
  const logger = options.logger ?? console;
  // The pull writes for the user and generation current when its cycle began, not when it starts.
  let cycleGeneration = currentPullGeneration();
  let engineRef: SyncEngine | null = null;
  const coverage = createPullCoverage(() => engineRef?.getState().isSyncing ?? false);
  const mirrorPull = createMirrorPull({ client, logger, onScope: (gymIds) => coverage.pullChoseGyms(gymIds) });
  const pull: PullHandler =
    options.pull ?? ((userId, signal, deadline) => mirrorPull.pullMirror(userId, signal, cycleGeneration, deadline));

  let snapshot: RpcQueueSnapshot = { pendingCount: 0, lastFailedFn: null };
  const statusListeners: ((snapshot: RpcQueueSnapshot) => void)[] = [];
  const deadLetterListeners: RpcDeadLetterListener[] = [];
  const rowGoneListeners = new Set<RowGoneListener>();
  const seen = boundedSeenSet(SEEN_RPC_LIMIT);

  function publishStatus(): void {
    notifyAll(statusListeners, [{ ...snapshot }], `${LOG} rpc status listener threw`);
  }

  async function refreshRpcQueueStatus(): Promise<void> {
    snapshot = { ...snapshot, pendingCount: await countQueuedRpcs() };
    publishStatus();
  }

  function refreshInBackground(): void {
    refreshRpcQueueStatus().catch((error: unknown) => logger.error(`${LOG} rpc status refresh failed:`, error));
  }

  function clearLastFailed(fn: string): void {
    if (snapshot.lastFailedFn === fn) snapshot = { ...snapshot, lastFailedFn: null };
  }

  function reportDeadLetter(entry: RpcQueueEntry, error: unknown): void {
    notifyAll(deadLetterListeners, [entry, error], `${LOG} rpc dead-letter listener threw`);
  }

  const compensationDeps = { ...refusedCallRowRemoval, recordFailure, markUnremovedRows };

  // Rows of refused calls that could not be removed at once are tried again at every cycle.
  let removingMarked: Promise<unknown> | null = null;
  function removeMarkedInBackground(): void {
    if (removingMarked) return;
    removingMarked = removeMarkedRows(compensationDeps)
      .catch((error: unknown) => logger.error(`${LOG} could not remove the rows of refused calls:`, error))
      .finally(() => {
        removingMarked = null;
      });
  }

  /** A business refusal will not pass on a retry: give the call up now and undo its optimistic rows. */
  async function parkRefusedServiceCall(entry: RpcQueueEntry, error: unknown): Promise<void> {
    try {
      await deadLetterRpc(entry.id, error);
    } catch (parkError) {
      logger.error(`${LOG} could not park a refused service RPC:`, parkError);
      return;
    }
    clearLastFailed(entry.fn);
    if (seen.check(entry.id)) {
      reportDeadLetter(entry, error);
      await compensateServiceRpc(entry, error, compensationDeps);
    }
    await refreshRpcQueueStatus();
  }

  const hooks: SyncHooks = {
    onSyncStart() {
      cycleGeneration = currentPullGeneration();
      coverage.cycleStarted(Date.now());
      removeMarkedInBackground();
    },
    onSyncSuccess() {
      coverage.cycleCompleted();
    },
    onPushError(table, row, error) {
      logger.warn(`${LOG} push rejected on ${table}:`, error);
      recordFailure(table, row, error);
      notifyPushRefusal(table, row, error);
    },
    onPushed(table) {
      getPendingSync(table)
        .then((rows) => retractFailures(table, new Set(rows.map((r) => String(r.id)))))
        .catch((error: unknown) => logger.error(`${LOG} could not retract failures for ${table}:`, error));
    },
    onRowDeadLetter(table, row, error) {
      logger.error(`${LOG} gave up on ${table}:`, error);
      if (typeof row.id === "string") removeFailure(table, row.id);
    },
    onRowGoneOnServer(table, row) {
      if (typeof row.id !== "string") return;
      removeFailure(table, row.id);
      notifyAll(rowGoneListeners, [table, row.id], `${LOG} removed-row listener threw`);
    },
    onRpcReplayed(fn) {
      logger.log(`${LOG} offline RPC replayed: ${fn}`);
      clearLastFailed(fn);
      refreshInBackground();
    },
    onRpcError(entry, error) {
      logger.warn(`${LOG} offline RPC ${entry.fn} (${entry.id}) failed:`, error);
      const refused = isServiceRpc(entry.fn) && isServiceBusinessRefusal(error);
      // A refused call is parked, never retried: saying it will retry would be a second, wrong warning.
      if (!refused) snapshot = { ...snapshot, lastFailedFn: entry.fn };
      refreshInBackground();
      if (refused) {
        parkRefusedServiceCall(entry, error).catch((parkError: unknown) =>
          logger.error(`${LOG} could not park a refused service RPC:`, parkError),
        );
      }
    },
    onRpcDeadLetter(entry, error) {
      logger.error(`${LOG} offline RPC ${entry.fn} (${entry.id}) dead-lettered:`, error);
      if (isServiceRpc(entry.fn) && !seen.check(entry.id)) {
        refreshInBackground();
        return;
      }
      reportDeadLetter(entry, error);
      const compensationFailed = (failure: unknown) => logger.error(`${LOG} compensation failed:`, failure);
      compensateDuesRpc(entry, error, compensationDeps).catch(compensationFailed);
      compensateServiceRpc(entry, error, compensationDeps).catch(compensationFailed);
      refreshInBackground();
    },
  };

  const engine = createSyncEngine({
    supabase: client,
    connectivity,
    localStore: desktopLocalStore,
    pushTables: desktopPushTables,
    pull,
    hooks,
    label: SYNC_ENGINE_LABEL,
    logger,
    ...options.engine,
  });
  engineRef = engine;

  // A pull still running for a user who signed out, or was replaced by another, writes nothing more.
  let knownUser: string | null | undefined;
  client.auth.onAuthStateChange((_event, session) => {
    const userId = session?.user?.id ?? null;
    if (knownUser !== undefined && userId !== knownUser) advancePullGeneration();
    knownUser = userId;
  });

  async function syncAfterWrite(): Promise<void> {
    if (!isOnline(await connectivity.fetch())) return;
    await engine.syncOnce();
  }

  return {
    engine,
    hooks,
    initialize: () => engine.start(),
    stop() {
      advancePullGeneration();
      engine.stop();
    },
    sync: () => engine.syncOnce(),
    syncAfterWrite,
    syncIfConnected: () => engine.syncIfConnected(),
    async setActiveGyms(gymIds) {
      replaceActiveGyms(gymIds);
      if (gymIds.length === 0) return;
      // A cycle under way reads the new set unless its pull chose its gyms before: wait for it first.
      if (engine.getState().isSyncing) await engine.syncIfConnected();
      if (coverage.readGyms(gymIds)) return;
      await syncAfterWrite();
    },
    async syncForChange(changedAt) {
      const cycle = coverage.cycleAfter(changedAt);
      if (cycle === "done") return;
      if (cycle === "running") return engine.syncIfConnected();
      return engine.syncOnce();
    },
    refreshRpcQueueStatus,
    subscribeRpcQueueStatus(listener) {
      statusListeners.push(listener);
      try {
        listener({ ...snapshot });
      } catch (error) {
        console.error(`${LOG} rpc status listener threw`, error);
      }
      return () => {
        const at = statusListeners.indexOf(listener);
        if (at >= 0) statusListeners.splice(at, 1);
      };
    },
    subscribeRpcDeadLetter(listener) {
      deadLetterListeners.push(listener);
      return () => {
        const at = deadLetterListeners.indexOf(listener);
        if (at >= 0) deadLetterListeners.splice(at, 1);
      };
    },
    subscribeRowGoneOnServer(listener) {
      rowGoneListeners.add(listener);
      return () => {
        rowGoneListeners.delete(listener);
      };
    },
  };
}

/** The one sync service of the front-end. */
export const syncService: SyncService = createSyncService();

/** The reactions of the one sync service's engine to pushes, refusals and queue events. */
export const desktopSyncHooks: SyncHooks = syncService.hooks;

