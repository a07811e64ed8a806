// The types the sync stages share: rows, connectivity, the local store, the backend and the engine's hooks.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { RpcQueueEntry } from "./rpcTypes";

export type LocalRow = Record<string, unknown> & { id?: unknown };
export type ServerRow = Record<string, unknown>;

export interface ConnectivityState {
  isConnected: boolean | null;
  isInternetReachable: boolean | null;
}

export interface ConnectivitySource {
  fetch(): Promise<ConnectivityState>;
  subscribe(callback: (state: ConnectivityState) => void): () => void;
}

/** Why the server answered a change with no row: it was removed there, or this user may no longer reach it. */
export type GoneRowReason = "removed" | "hidden";

export interface LocalStoreAdapter {
  getPendingSync(table: string): Promise<LocalRow[]>;
  clearPendingSync(table: string, id: string): Promise<void>;
  /**
   * Clears the pending flag only while the stored row still equals the row that was sent,
   * in one statement; answers whether it cleared. Preferred over `clearPendingSync` after a push.
   */
  clearPendingSyncIfUnchanged?(table: string, sentRow: LocalRow): Promise<boolean>;
  hardDeleteRow?(table: string, id: string): Promise<void>;
  /** Drops the local copy of a row the server no longer shows, keeping a notice that names it. */
  dropGoneRow?(table: string, id: string, reason: GoneRowReason): Promise<void>;
  markRowAttempt?(table: string, id: string): Promise<number>;
  deadLetterRow?(table: string, id: string, error: unknown): Promise<void>;
  /** The row as the server last had it, for pushing only what changed; null when none was kept. */
  readPushBase?(table: string, id: string): Promise<LocalRow | null>;
  /** Every kept base of a table, by row id. */
  readPushBases?(table: string): Promise<Map<string, LocalRow>>;
  /** Writes the kept base's values of these fields back into the row, which stays pending. */
  restoreBaseFields?(table: string, id: string, fields: readonly string[]): Promise<void>;
  /** Records a pushed row that stays pending as the server's values, and as having reached it. */
  keepPushedValues?(table: string, sentRow: LocalRow): Promise<void>;
  getQueuedRpcs?(): Promise<RpcQueueEntry[]>;
  /** Must fail when the call could not be removed, so it is not replayed again. */
  removeQueuedRpc?(id: string): Promise<void>;
  markRpcAttempt?(id: string): Promise<number>;
  deadLetterRpc?(id: string, error: unknown): Promise<void>;
}

export interface PushTableConfig {
  tableName: string;
  mapRow(localRow: LocalRow): ServerRow | null;
  isDelete?(localRow: LocalRow): boolean;
  /** Rows for which this holds are sent so that an existing server row of the same id stays as it is. */
  insertOnly?(localRow: LocalRow): boolean;
  conflictTarget?: string;
  /** Fields that mean something only together: a change of one sends them all. */
  sentTogether?: readonly (readonly string[])[];
  /** Fields sent with every change of a row the server already has, and never alone. */
  sentWithAnyChange?: readonly string[];
  /** The record a row was made from; a row made here under a parent gone on the server is never created. */
  parent?: PushParent;
}

export interface PushParent {
  table: string;
  /** The row's field holding the parent's id. */
  column: string;
  /** The row's fields a change of the parent carries to it, each by the parent's field it follows. */
  carries: Readonly<Record<string, string>>;
}

export interface SyncHooks {
  onSyncStart?(): void;
  onNoUser?(): void;
  onSyncSuccess?(): void;
  onSyncError?(error: unknown): void;
  onPushed?(table: string, count: number): void;
  onPushError?(table: string, row: LocalRow, error: unknown): void;
  onRowDeadLetter?(table: string, row: LocalRow, error: unknown): void;
  /** A change of a row the server no longer has: the local copy was dropped. */
  onRowGoneOnServer?(table: string, row: LocalRow): void;
  onRpcReplayed?(fn: string): void;
  onRpcError?(entry: RpcQueueEntry, error: unknown): void;
  onRpcDeadLetter?(entry: RpcQueueEntry, error: unknown): void;
}

export interface SyncLogger {
  log(message: string, ...extra: unknown[]): void;
  warn(message: string, ...extra: unknown[]): void;
  error(message: string, ...extra: unknown[]): void;
}

/** What a pull tells its cycle: whether every step finished, and whether it stopped for lack of time. */
export interface PullReport {
  complete: boolean;
  outOfTime: boolean;
}

/**
 * Runs the pull for the signed-in user; the signal is aborted when the cycle's time is up, at
 * `deadline` (epoch milliseconds). A pull that answers nothing counts as complete.
 */
export type PullHandler = (userId: string, signal: AbortSignal, deadline: number) => Promise<PullReport | void>;

export interface SyncEngineConfig {
  supabase: SupabaseClient;
  connectivity: ConnectivitySource;
  localStore: LocalStoreAdapter;
  pushTables: readonly PushTableConfig[];
  pull?: PullHandler;
  hooks?: SyncHooks;
  intervalMs?: number;
  userFetchTimeoutMs?: number;
  connectivityDebounceMs?: number;
  cycleTimeoutMs?: number;
  label?: string;
  logger?: SyncLogger;
  /** Epoch milliseconds; tests pass their own clock. */
  now?: () => number;
}

export interface SyncEngineState {
  isRunning: boolean;
  isSyncing: boolean;
  /** Epoch milliseconds of the last completed cycle. */
  lastSyncAt: number | null;
  lastError: unknown;
  /** The last cycle failed because the backend could not be reached. */
  backendUnreachable: boolean;
  /**
   * The last cycle that ran did not finish its work (it failed, ran out of time, or its pull left a
   * step unfinished), so the mirror may lack rows the server has. False again after a complete cycle.
   */
  incomplete: boolean;
}

export interface SyncEngine {
  start(): void;
  stop(): void;
  syncOnce(): Promise<void>;
  syncIfConnected(): Promise<void>;
  reset(): void;
  getState(): SyncEngineState;
  subscribe(listener: (state: SyncEngineState) => void): () => void;
}
