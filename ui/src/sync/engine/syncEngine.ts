/** One sync cycle at a time: user check, queued calls, push, queued calls again, pull. */
import { isAuthSessionMissingError } from "@supabase/supabase-js";
import { raceTimeout, runStep, startBudget, SyncStepTimeoutError, type CycleBudget } from "./cycleBudget";
import { hookCaller, type EngineContext } from "./engineContext";
import { replayQueue } from "./queuedCallReplay";
import { pushAllTables } from "./rowPush";
import { createScheduler, type CycleOutcome } from "./scheduler";
import { isBackendUnreachable } from "./unreachable";
import type { SyncEngine, SyncEngineConfig, SyncEngineState, SyncLogger } from "../syncEngineTypes";

export { SyncStepTimeoutError } from "./cycleBudget";
export { RPC_MAX_ATTEMPTS } from "./queuedCallReplay";
export { DATA_ERROR_MAX_ATTEMPTS, PERMISSION_ERROR_MAX_ATTEMPTS } from "./rowPush";
export { isOnline } from "./scheduler";

export const DEFAULT_INTERVAL_MS = 300_000;
export const DEFAULT_USER_FETCH_TIMEOUT_MS = 5_000;
export const DEFAULT_CONNECTIVITY_DEBOUNCE_MS = 1_000;
export const DEFAULT_CYCLE_TIMEOUT_MS = 120_000;

const SILENT_LOGGER: SyncLogger = { log() {}, warn() {}, error() {} };

function checkPositive(label: string, name: string, value: number): void {
  if (!Number.isFinite(value) || value <= 0) {
    throw new Error(`[${label}] ${name} must be a positive number (got ${value})`);
  }
}

/** The signed-in user's id, or null only when there definitely is no session. */
async function signedInUserId(engine: EngineContext, budget: CycleBudget, userFetchTimeoutMs: number): Promise<string | null> {
  const limit = Math.max(1, Math.min(userFetchTimeoutMs, budget.deadline - engine.now()));
  const outcome = await raceTimeout(engine.supabase.auth.getUser(), limit);
  if (outcome.kind === "timeout") throw new SyncStepTimeoutError("supabase.auth.getUser", limit);
  if (outcome.kind === "failed") throw outcome.error;
  const { data, error } = outcome.value;
  if (data?.user?.id) return data.user.id;
  // Only a definite "not signed in" ends the cycle quietly; a check that could not be
  // made fails the cycle, so it shows as an error and nothing is taken as signed out.
  if (error && !isAuthSessionMissingError(error)) throw error;
  return null;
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

  const logger = config.logger ?? SILENT_LOGGER;
  const prefix = `[${label}]`;
  const engine: EngineContext = {
    supabase: config.supabase,
    store: config.localStore,
    logger,
    prefix,
    now: config.now ?? (() => Date.now()),
    hook: hookCaller(config.hooks ?? {}, logger, prefix),
  };
  const { now, hook } = engine;

  let state: SyncEngineState = {
    isRunning: false,
    isSyncing: false,
    lastSyncAt: null,
    lastError: null,
    backendUnreachable: false,
    incomplete: false,
  };
  let listeners: ((state: SyncEngineState) => void)[] = [];

  function notify(): void {
    for (const listener of [...listeners]) {
      try {
        listener({ ...state });
      } catch (error) {
        logger.error(`${prefix} state listener threw`, error);
      }
    }
  }

  function setState(patch: Partial<SyncEngineState>): void {
    state = { ...state, ...patch };
  }

  async function runCycle(): Promise<CycleOutcome> {
    const budget = startBudget(now(), cycleTimeoutMs);
    let outcome: CycleOutcome = "done";
    setState({ isSyncing: true, lastError: null });
    notify();
    hook("onSyncStart");
    try {
      const userId = await signedInUserId(engine, budget, userFetchTimeoutMs);
      if (userId === null) {
        logger.log(`${prefix} no user logged in, skipping sync`);
        hook("onNoUser");
        setState({ backendUnreachable: false });
        return outcome;
      }
      const drained = await runStep(budget, now, "rpc drain", () => replayQueue(engine, budget, false));
      await runStep(budget, now, "push", () => pushAllTables(engine, budget, config.pushTables));
      if (!drained) await runStep(budget, now, "rpc drain after push", () => replayQueue(engine, budget, true));
      const pull = config.pull;
      const report = pull ? await runStep(budget, now, "pull", () => pull(userId, budget.abort.signal, budget.deadline)) : undefined;
      const complete = !report || report.complete;
      // The cycle ran to its end, so screens re-read what it wrote, whole or not.
      setState({ lastSyncAt: now(), backendUnreachable: false, incomplete: !complete });
      if (complete) {
        hook("onSyncSuccess");
        logger.log(`${prefix} sync completed`);
      } else {
        outcome = report.outOfTime ? "cut" : "incomplete";
        logger.warn(`${prefix} sync ended with part of the pull unfinished${report.outOfTime ? " (out of time)" : ""}`);
      }
    } catch (error) {
      outcome = isBackendUnreachable(error) ? "unreachable" : error instanceof SyncStepTimeoutError ? "cut" : "failed";
      setState({ lastError: error, backendUnreachable: outcome === "unreachable", incomplete: true });
      hook("onSyncError", error);
      logger.error(`${prefix} sync failed:`, error);
      // Still holding the slot for a timed-out step: show the failure now.
      if (budget.unsettled) notify();
    } finally {
      if (budget.unsettled) await budget.unsettled;
      setState({ isSyncing: false });
      notify();
    }
    return outcome;
  }

  const scheduler = createScheduler({
    runCycle,
    connectivity: config.connectivity,
    logger,
    prefix,
    intervalMs,
    connectivityDebounceMs,
    setRunning: (isRunning) => setState({ isRunning }),
    notify,
  });

  return {
    start: scheduler.start,
    stop: scheduler.stop,
    syncOnce: scheduler.syncOnce,
    syncIfConnected: scheduler.syncIfConnected,
    reset() {
      listeners = [];
      setState({ lastSyncAt: null, lastError: null, backendUnreachable: false, incomplete: false });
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
