/**
 * When cycles run: one at a time with at most one follow-up, on a timer, when the connection returns,
 * and soon again (a short, growing backoff) after a cycle that could not reach the backend or ran
 * out of time.
 */
import type { ConnectivitySource, ConnectivityState, SyncLogger } from "../syncEngineTypes";

export function isOnline(state: ConnectivityState): boolean {
  return (state.isConnected ?? true) && (state.isInternetReachable ?? true);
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

/**
 * How a cycle ended, as far as the scheduler cares: "cut" ran out of time with work left, which the
 * next cycle goes on with; "incomplete" left a step of its pull unfinished for another reason.
 */
export type CycleOutcome = "done" | "unreachable" | "cut" | "incomplete" | "failed";

export const UNREACHABLE_RETRY_FIRST_MS = 2_000;
export const UNREACHABLE_RETRY_MAX_MS = 60_000;

/** 2 s, 4 s, 8 s … up to a minute for the n-th retry in a row (n from 0). */
export function unreachableRetryDelay(retry: number): number {
  return Math.min(UNREACHABLE_RETRY_MAX_MS, UNREACHABLE_RETRY_FIRST_MS * 2 ** Math.min(retry, 30));
}

export interface SchedulerOptions {
  runCycle: () => Promise<CycleOutcome>;
  connectivity: ConnectivitySource;
  logger: SyncLogger;
  prefix: string;
  intervalMs: number;
  connectivityDebounceMs: number;
  /** Records whether the engine runs; `notify` then tells the state's listeners. */
  setRunning: (isRunning: boolean) => void;
  notify: () => void;
}

export interface Scheduler {
  start(): void;
  stop(): void;
  syncOnce(): Promise<void>;
  syncIfConnected(): Promise<void>;
}

export function createScheduler(options: SchedulerOptions): Scheduler {
  const { runCycle, connectivity, logger, prefix, intervalMs, connectivityDebounceMs } = options;
  let isRunning = false;
  let inFlight: Promise<void> | null = null;
  let followUp: Deferred | null = null;
  let intervalTimer: ReturnType<typeof setInterval> | null = null;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  let unsubscribeConnectivity: (() => void) | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retriesInARow = 0;

  function clearRetryTimer(): void {
    if (retryTimer !== null) {
      clearTimeout(retryTimer);
      retryTimer = null;
    }
  }

  function afterCycle(outcome: CycleOutcome): void {
    clearRetryTimer();
    if (outcome !== "unreachable" && outcome !== "cut") {
      retriesInARow = 0;
      return;
    }
    if (!isRunning) return;
    const delay = unreachableRetryDelay(retriesInARow);
    retriesInARow += 1;
    // A big mirror's first pull goes on soon rather than at the next interval.
    logger.log(`${prefix} ${outcome === "cut" ? "cycle ran out of time, going on" : "backend unreachable, retrying"} in ${delay}ms`);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      syncIfConnected().catch((error: unknown) => logger.error(`${prefix} retry sync failed:`, error));
    }, delay);
  }

  function startRun(): Promise<void> {
    const run = runCycle()
      .then(afterCycle, (error: unknown) => {
        logger.error(`${prefix} sync failed:`, error);
        afterCycle("failed");
      })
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
    if (isRunning) return;
    isRunning = true;
    options.setRunning(true);
    unsubscribeConnectivity = connectivity.subscribe(onConnectivity);
    intervalTimer = setInterval(() => {
      syncIfConnected().catch((error: unknown) => logger.error(`${prefix} scheduled sync failed:`, error));
    }, intervalMs);
    syncIfConnected().catch((error: unknown) => logger.error(`${prefix} initial sync failed:`, error));
    options.notify();
  }

  function stop(): void {
    if (intervalTimer !== null) {
      clearInterval(intervalTimer);
      intervalTimer = null;
    }
    clearReconnectTimer();
    clearRetryTimer();
    retriesInARow = 0;
    unsubscribeConnectivity?.();
    unsubscribeConnectivity = null;
    const dropped = followUp;
    followUp = null;
    dropped?.resolve();
    isRunning = false;
    options.setRunning(false);
    options.notify();
  }

  return { start, stop, syncOnce, syncIfConnected };
}
