/** One sync cycle at a time: user check, queued calls, push, queued calls again, pull. */
import { isAuthSessionMissingError } from "@supabase/supabase-js";
import { classifyPushError } from "./errorClassification";
import { errorMessageOf } from "./errorText";
import type { RpcQueueEntry } from "./rpcTypes";
import type {
  ConnectivityState,
  LocalRow,
  PushTableConfig,
  ServerRow,
  SyncEngine,
  SyncEngineConfig,
  SyncEngineState,
  SyncHooks,
  SyncLogger,
} from "./syncEngineTypes";

export const DATA_ERROR_MAX_ATTEMPTS = 10;
export const PERMISSION_ERROR_MAX_ATTEMPTS = 5;
export const RPC_MAX_ATTEMPTS = 5;

export const DEFAULT_INTERVAL_MS = 300_000;
export const DEFAULT_USER_FETCH_TIMEOUT_MS = 5_000;
export const DEFAULT_CONNECTIVITY_DEBOUNCE_MS = 1_000;
export const DEFAULT_CYCLE_TIMEOUT_MS = 120_000;

export class SyncStepTimeoutError extends Error {
  readonly step: string;
  readonly limitMs: number;

  constructor(step: string, limitMs: number) {
    super(`[sync] ${step} timed out after ${limitMs}ms`);
    this.name = "SyncStepTimeoutError";
    this.step = step;
    this.limitMs = limitMs;
  }
}

/** Unwinds a step whose time is up; its time-out has already been reported. */
class SyncStepAbortedError extends Error {
  constructor() {
    super("sync step aborted");
    this.name = "SyncStepAbortedError";
  }
}

const SILENT_LOGGER: SyncLogger = { log() {}, warn() {}, error() {} };

export function isOnline(state: ConnectivityState): boolean {
  return (state.isConnected ?? true) && (state.isInternetReachable ?? true);
}

function checkPositive(label: string, name: string, value: number): void {
  if (!Number.isFinite(value) || value <= 0) {
    throw new Error(`[${label}] ${name} must be a positive number (got ${value})`);
  }
}

interface Deferred {
  promise: Promise<void>;
  resolve: () => void;
}

function deferred(): Deferred {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

type Outcome<T> = { kind: "done"; value: T } | { kind: "failed"; error: unknown } | { kind: "timeout" };

function raceTimeout<T>(work: Promise<T>, ms: number): Promise<Outcome<T>> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ kind: "timeout" }), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve({ kind: "done", value });
      },
      (error: unknown) => {
        clearTimeout(timer);
        resolve({ kind: "failed", error });
      },
    );
  });
}

function rowId(row: LocalRow): string | null {
  return typeof row.id === "string" && row.id !== "" ? row.id : null;
}

function compareQueueOrder(a: RpcQueueEntry, b: RpcQueueEntry): number {
  if (typeof a.seq === "number" && typeof b.seq === "number") return a.seq - b.seq;
  return Date.parse(a.enqueuedAt) - Date.parse(b.enqueuedAt);
}

/** Rows are sent in groups of equal key sets: a batch fills absent keys with null on the server. */
function groupByKeySet(items: { row: LocalRow; server: ServerRow }[]): { row: LocalRow; server: ServerRow }[][] {
  const groups = new Map<string, { row: LocalRow; server: ServerRow }[]>();
  for (const item of items) {
    const key = Object.keys(item.server).sort().join("\u0000");
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  return [...groups.values()];
}

export function createSyncEngine(config: SyncEngineConfig): SyncEngine {
  const label = config.label ?? "sync";
  const intervalMs = config.intervalMs ?? DEFAULT_INTERVAL_MS;
  const userFetchTimeoutMs = config.userFetchTimeoutMs ?? DEFAULT_USER_FETCH_TIMEOUT_MS;
  const connectivityDebounceMs = config.connectivityDebounceMs ?? DEFAULT_CONNECTIVITY_DEBOUNCE_MS;
  const cycleTimeoutMs = config.cycleTimeoutMs ?? DEFAULT_CYCLE_TIMEOUT_MS;

  checkPositive(label, "intervalMs", intervalMs);
  checkPositive(label, "userFetchTimeoutMs", userFetchTimeoutMs);
  if (!Number.isFinite(connectivityDebounceMs) || connectivityDebounceMs < 0) {
    throw new Error(`[${label}] connectivityDebounceMs must be >= 0 (got ${connectivityDebounceMs})`);
  }
  checkPositive(label, "cycleTimeoutMs", cycleTimeoutMs);
  if (config.pushTables.length === 0 && !config.pull) {
    throw new Error(`[${label}] config must provide at least one pushTable or a pull handler`);
  }

  const { supabase, connectivity, localStore: store, pushTables } = config;
  const hooks: SyncHooks = config.hooks ?? {};
  const logger = config.logger ?? SILENT_LOGGER;
  const now = config.now ?? (() => Date.now());
  const prefix = `[${label}]`;

  let state: SyncEngineState = { isRunning: false, isSyncing: false, lastSyncAt: null, lastError: null };
  let listeners: ((state: SyncEngineState) => void)[] = [];
  let inFlight: Promise<void> | null = null;
  let followUp: Deferred | null = null;
  let intervalTimer: ReturnType<typeof setInterval> | null = null;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  let unsubscribeConnectivity: (() => void) | null = null;

  function notify(): void {
    for (const listener of [...listeners]) {
      try {
        listener({ ...state });
      } catch (error) {
        logger.error(`${prefix} state listener threw`, error);
      }
    }
  }

  // A throwing hook must not leave a cycle half-finished or the in-flight slot taken.
  function hook<K extends keyof SyncHooks>(name: K, ...args: Parameters<NonNullable<SyncHooks[K]>>): void {
    const fn = hooks[name] as ((...a: unknown[]) => void) | undefined;
    if (!fn) return;
    try {
      fn.apply(hooks, args);
    } catch (error) {
      logger.error(`${prefix} hook ${name} threw`, error);
    }
  }

  function setState(patch: Partial<SyncEngineState>): void {
    state = { ...state, ...patch };
  }

  // ---- one cycle ---------------------------------------------------------

  interface CycleContext {
    deadline: number;
    abort: AbortController;
    /** Work of a step that ran out of time and has not settled yet. */
    unsettled: Promise<unknown> | null;
  }

  function throwIfAborted(ctx: CycleContext): void {
    if (ctx.abort.signal.aborted) throw new SyncStepAbortedError();
  }

  function timeLeft(ctx: CycleContext): number {
    return Math.max(1, ctx.deadline - now());
  }

  async function runStep<T>(ctx: CycleContext, name: string, work: () => Promise<T>): Promise<T> {
    const limit = timeLeft(ctx);
    const running = work();
    const outcome = await raceTimeout(running, limit);
    if (outcome.kind === "done") return outcome.value;
    if (outcome.kind === "failed") throw outcome.error;
    // The cycle fails now, but its slot is held until this work settles, so the next
    // cycle cannot replay or push the same rows while these requests are still out.
    ctx.abort.abort();
    ctx.unsettled = running.catch(() => undefined);
    throw new SyncStepTimeoutError(name, limit);
  }

  async function signedInUserId(ctx: CycleContext): Promise<string | null> {
    const limit = Math.max(1, Math.min(userFetchTimeoutMs, ctx.deadline - now()));
    const outcome = await raceTimeout(supabase.auth.getUser(), limit);
    if (outcome.kind === "timeout") throw new SyncStepTimeoutError("supabase.auth.getUser", limit);
    if (outcome.kind === "failed") throw outcome.error;
    const { data, error } = outcome.value;
    if (data?.user?.id) return data.user.id;
    // Only a definite "not signed in" ends the cycle quietly; a check that could not be
    // made fails the cycle, so it shows as an error and nothing is taken as signed out.
    if (error && !isAuthSessionMissingError(error)) throw error;
    return null;
  }

  async function runCycle(): Promise<void> {
    const ctx: CycleContext = { deadline: now() + cycleTimeoutMs, abort: new AbortController(), unsettled: null };
    setState({ isSyncing: true, lastError: null });
    notify();
    hook("onSyncStart");
    try {
      const userId = await signedInUserId(ctx);
      if (userId === null) {
        logger.log(`${prefix} no user logged in, skipping sync`);
        hook("onNoUser");
        return;
      }
      const drained = await runStep(ctx, "rpc drain", () => replayQueue(ctx, false));
      await runStep(ctx, "push", () => pushAllTables(ctx));
      if (!drained) await runStep(ctx, "rpc drain after push", () => replayQueue(ctx, true));
      const pull = config.pull;
      if (pull) await runStep(ctx, "pull", () => pull(userId, ctx.abort.signal));
      setState({ lastSyncAt: now() });
      hook("onSyncSuccess");
      logger.log(`${prefix} sync completed`);
    } catch (error) {
      setState({ lastError: error });
      hook("onSyncError", error);
      logger.error(`${prefix} sync failed:`, error);
      // Still holding the slot for a timed-out step: show the failure now.
      if (ctx.unsettled) notify();
    } finally {
      if (ctx.unsettled) await ctx.unsettled;
      setState({ isSyncing: false });
      notify();
    }
  }

  // ---- queued server-function calls --------------------------------------

  async function replayQueue(ctx: CycleContext, counted: boolean): Promise<boolean> {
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
      throwIfAborted(ctx);
      let serverError: unknown = null;
      try {
        const { error } = await supabase.rpc(entry.fn, entry.args).abortSignal(ctx.abort.signal);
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
      throwIfAborted(ctx);
      if (!counted) {
        logger.log(`${prefix} RPC ${entry.fn} (${entry.id}) not ready before the push, deferring:`, errorMessageOf(serverError));
        return false;
      }
      if (!(await countRpcFailure(entry, serverError))) return false;
    }
    return true;
  }

  /** Answers whether the replay may go on with the next call. */
  async function countRpcFailure(entry: RpcQueueEntry, serverError: unknown): Promise<boolean> {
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
        // Still queued: keep the order and try again next cycle.
        logger.error(`${prefix} failed to dead-letter RPC ${entry.id}:`, error);
        hook("onRpcError", entry, serverError);
        return false;
      }
      hook("onRpcDeadLetter", entry, serverError);
      return true;
    }
    logger.warn(`${prefix} RPC ${entry.fn} (${entry.id}) failed (attempt ${attempts}/${RPC_MAX_ATTEMPTS}), halting drain:`, errorMessageOf(serverError));
    hook("onRpcError", entry, serverError);
    return false;
  }

  // ---- push --------------------------------------------------------------

  async function pushAllTables(ctx: CycleContext): Promise<void> {
    for (const table of pushTables) {
      throwIfAborted(ctx);
      try {
        await pushTable(ctx, table);
      } catch (error) {
        if (error instanceof SyncStepAbortedError) throw error;
        logger.error(`${prefix} error pushing ${table.tableName}:`, error);
      }
    }
  }

  async function pushTable(ctx: CycleContext, table: PushTableConfig): Promise<void> {
    const rows = await store.getPendingSync(table.tableName);
    if (rows.length === 0) {
      hook("onPushed", table.tableName, 0);
      return;
    }
    const tombstones = rows.filter((row) => table.isDelete?.(row) === true);
    const upserts = rows.filter((row) => table.isDelete?.(row) !== true);
    if (tombstones.length > 0) await pushTombstones(ctx, table.tableName, tombstones);
    if (upserts.length > 0) await pushUpserts(ctx, table, upserts);
  }

  async function pushTombstones(ctx: CycleContext, tableName: string, rows: LocalRow[]): Promise<void> {
    if (!store.hardDeleteRow) {
      logger.warn(`${prefix} ${tableName} has isDelete() but localStore.hardDeleteRow is missing — skipping tombstone push`);
      return;
    }
    let deleted = 0;
    let refused = false;
    for (const row of rows) {
      throwIfAborted(ctx);
      const id = rowId(row);
      if (id === null) {
        logger.warn(`${prefix} ${tableName} tombstone missing id, skipping`);
        continue;
      }
      const serverError = await send(() => supabase.from(tableName).delete().eq("id", id).abortSignal(ctx.abort.signal));
      if (serverError) {
        throwIfAborted(ctx);
        refused = true;
        await handleRefusedRow(tableName, "tombstone", row, id, serverError);
        continue;
      }
      await store.hardDeleteRow(tableName, id);
      deleted += 1;
    }
    if (!refused) {
      hook("onPushed", tableName, deleted);
      logger.log(`${prefix} pushed ${deleted} ${tableName} deletes`);
    }
  }

  async function pushUpserts(ctx: CycleContext, table: PushTableConfig, rows: LocalRow[]): Promise<void> {
    const mapped: { row: LocalRow; server: ServerRow }[] = [];
    for (const row of rows) {
      let server: ServerRow | null;
      try {
        server = table.mapRow(row);
      } catch (error) {
        // One damaged row stays pending without holding back the rest of its table.
        logger.warn(`${prefix} ${table.tableName} record ${String(row.id)} could not be mapped:`, errorMessageOf(error));
        hook("onPushError", table.tableName, row, error);
        continue;
      }
      if (server !== null) mapped.push({ row, server });
    }
    if (mapped.length === 0) return;
    const onConflict = table.conflictTarget ?? "id";
    const tableName = table.tableName;
    for (const batch of groupByKeySet(mapped)) {
      throwIfAborted(ctx);
      const batchError = await send(() =>
        supabase
          .from(tableName)
          .upsert(batch.map((item) => item.server), { onConflict })
          .abortSignal(ctx.abort.signal),
      );
      if (!batchError) {
        for (const item of batch) await clearPushedRow(tableName, item.row);
        hook("onPushed", tableName, batch.length);
        logger.log(`${prefix} pushed ${batch.length} ${tableName} records`);
        continue;
      }
      throwIfAborted(ctx);
      logger.warn(`${prefix} batch upsert ${tableName} failed, falling back to per-row:`, errorMessageOf(batchError));
      for (const item of batch) {
        throwIfAborted(ctx);
        const rowError = await send(() =>
          supabase.from(tableName).upsert([item.server], { onConflict }).abortSignal(ctx.abort.signal),
        );
        if (!rowError) {
          await clearPushedRow(tableName, item.row);
          continue;
        }
        throwIfAborted(ctx);
        await handleRefusedRow(tableName, "record", item.row, rowId(item.row) ?? String(item.row.id), rowError);
      }
    }
  }

  async function send(request: () => PromiseLike<{ error: unknown }>): Promise<unknown> {
    try {
      const { error } = await request();
      return error ?? null;
    } catch (error) {
      return error ?? new Error("request failed");
    }
  }

  async function clearPushedRow(tableName: string, row: LocalRow): Promise<void> {
    const id = rowId(row) ?? String(row.id);
    if (!store.clearPendingSyncIfUnchanged) {
      await store.clearPendingSync(tableName, id);
      return;
    }
    let cleared: boolean;
    try {
      cleared = await store.clearPendingSyncIfUnchanged(tableName, row);
    } catch (error) {
      // Staying pending only costs a repeated upsert of the same row.
      logger.error(`${prefix} failed to clear ${tableName} ${id} after push:`, error);
      return;
    }
    if (!cleared) logger.log(`${prefix} ${tableName} ${id} changed while its push was in flight; staying pending`);
  }

  async function handleRefusedRow(
    tableName: string,
    kind: "record" | "tombstone",
    row: LocalRow,
    id: string,
    serverError: unknown,
  ): Promise<void> {
    const message = errorMessageOf(serverError);
    if (!store.markRowAttempt || !store.deadLetterRow) {
      logger.warn(`${prefix} ${tableName} ${kind} ${id} failed:`, message);
      hook("onPushError", tableName, row, serverError);
      return;
    }
    const errorKind = classifyPushError(serverError);
    if (errorKind === "uncounted") {
      logger.warn(`${prefix} ${tableName} ${kind} ${id} failed (not counted, will retry):`, message);
      hook("onPushError", tableName, row, serverError);
      return;
    }
    const limit = errorKind === "data" ? DATA_ERROR_MAX_ATTEMPTS : PERMISSION_ERROR_MAX_ATTEMPTS;
    let attempts: number;
    try {
      attempts = await store.markRowAttempt(tableName, id);
    } catch (error) {
      logger.error(`${prefix} failed to record push attempt for ${tableName} ${id}:`, error);
      hook("onPushError", tableName, row, serverError);
      return;
    }
    if (attempts < limit) {
      logger.warn(`${prefix} ${tableName} ${kind} ${id} rejected (attempt ${attempts}/${limit}):`, message);
      hook("onPushError", tableName, row, serverError);
      return;
    }
    logger.warn(`${prefix} ${tableName} ${kind} ${id} exhausted ${limit} attempts, dead-lettering:`, message);
    try {
      await store.deadLetterRow(tableName, id, serverError);
    } catch (error) {
      logger.error(`${prefix} failed to dead-letter ${tableName} ${id}:`, error);
      hook("onPushError", tableName, row, serverError);
      return;
    }
    hook("onRowDeadLetter", tableName, row, serverError);
  }

  // ---- coalescing --------------------------------------------------------

  function startRun(): Promise<void> {
    const run = runCycle()
      .catch((error: unknown) => logger.error(`${prefix} sync failed:`, error))
      .then(() => {
        inFlight = null;
        const next = followUp;
        if (next) {
          followUp = null;
          void startRun().then(next.resolve);
        }
      });
    inFlight = run;
    return run;
  }

  function joinOrStart(): Promise<void> {
    return inFlight ?? startRun();
  }

  function syncOnce(): Promise<void> {
    if (!inFlight) return startRun();
    followUp ??= deferred();
    return followUp.promise;
  }

  async function syncIfConnected(): Promise<void> {
    const current = await connectivity.fetch();
    if (!isOnline(current)) {
      logger.log(`${prefix} offline, skipping sync`);
      return;
    }
    await joinOrStart();
  }

  function clearReconnectTimer(): void {
    if (reconnectTimer !== null) {
      clearTimeout(reconnectTimer);
      reconnectTimer = null;
    }
  }

  function onConnectivity(next: ConnectivityState): void {
    if (!isOnline(next)) return;
    if (connectivityDebounceMs === 0) {
      logger.log(`${prefix} connectivity restored, syncing`);
      void joinOrStart();
      return;
    }
    clearReconnectTimer();
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      logger.log(`${prefix} connectivity restored (debounced ${connectivityDebounceMs}ms), syncing`);
      void joinOrStart();
    }, connectivityDebounceMs);
  }

  function start(): void {
    if (state.isRunning) return;
    setState({ isRunning: true });
    unsubscribeConnectivity = connectivity.subscribe(onConnectivity);
    intervalTimer = setInterval(() => {
      syncIfConnected().catch((error: unknown) => logger.error(`${prefix} scheduled sync failed:`, error));
    }, intervalMs);
    syncIfConnected().catch((error: unknown) => logger.error(`${prefix} initial sync failed:`, error));
    notify();
  }

  function stop(): void {
    if (intervalTimer !== null) {
      clearInterval(intervalTimer);
      intervalTimer = null;
    }
    clearReconnectTimer();
    unsubscribeConnectivity?.();
    unsubscribeConnectivity = null;
    const dropped = followUp;
    followUp = null;
    dropped?.resolve();
    setState({ isRunning: false });
    notify();
  }

  return {
    start,
    stop,
    syncOnce,
    syncIfConnected,
    reset() {
      listeners = [];
      setState({ lastSyncAt: null, lastError: null });
    },
    getState: () => ({ ...state }),
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        listeners = listeners.filter((l) => l !== listener);
      };
    },
  };
}
