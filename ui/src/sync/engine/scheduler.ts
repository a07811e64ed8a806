/** When cycles run: one at a time with at most one follow-up, on a timer, and when the connection returns. */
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

export interface SchedulerOptions {
  runCycle: () => Promise<void>;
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
