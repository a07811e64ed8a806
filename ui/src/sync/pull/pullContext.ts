/** What every step of one pull shares: the client, the clock, the logger and the currency check. */
import type { SupabaseClient } from "@supabase/supabase-js";
import { fetchAllPages, type FetchPage, type PageAnswer } from "./fetchAllPages";
import { PullStoppedError } from "./pullGeneration";
import type { ServerRecord } from "./rowWriter";
import type { WriteOptions } from "./pulledRows";
import { trackPullProgress, type PullProgress } from "./pullProgress";
import type { SyncLogger } from "../syncEngineTypes";

/** A single-request answer this long may have been cut by the server, so it never prunes. */
export const PRUNE_ROW_CAP = 1000;

/** Of the time a pull begins with, what is kept for writing what was read and ending the cycle in time. */
export const TIME_RESERVE_SHARE = 0.1;

export interface PullContext {
  readonly client: SupabaseClient;
  readonly signal: AbortSignal;
  /** Every error logged here leaves the pull unfinished (`progress`). */
  readonly logger: SyncLogger;
  readonly progress: PullProgress;
  /** Milliseconds left of the cycle's time; Infinity for a pull without a deadline. */
  readonly timeLeft: () => number;
  /** Less than `TIME_RESERVE_SHARE` of the time the pull began with is left: a long step leaves the rest to the next cycle. */
  readonly shortOfTime: () => boolean;
  /** Epoch milliseconds when the pull started. */
  readonly nowMs: number;
  /** False once the user signed out or changed, or the cycle's time ran out. */
  readonly isCurrent: () => boolean;
  readonly write: WriteOptions;
}

export function createPullContext(
  client: SupabaseClient,
  isIdentityCurrent: () => boolean,
  options: {
    signal?: AbortSignal;
    logger: SyncLogger;
    nowMs: number;
    /** Epoch milliseconds when the cycle's time is up, with the clock that tells it. */
    deadline?: number;
    now?: () => number;
    progress?: PullProgress;
  },
): PullContext {
  const signal = options.signal ?? new AbortController().signal;
  const isCurrent = () => !signal.aborted && isIdentityCurrent();
  const progress = options.progress ?? trackPullProgress(options.logger);
  const { deadline } = options;
  const now = options.now ?? Date.now;
  const timeLeft = deadline === undefined ? () => Infinity : () => deadline - now();
  const reserve = deadline === undefined ? 0 : Math.max(0, timeLeft()) * TIME_RESERVE_SHARE;
  return {
    client,
    signal,
    logger: progress.logger,
    progress,
    timeLeft,
    shortOfTime: () => timeLeft() < reserve,
    nowMs: options.nowMs,
    isCurrent,
    write: { isCurrent, nowSeconds: Math.floor(options.nowMs / 1000), logger: progress.logger },
  };
}

export function assertCurrent(ctx: PullContext): void {
  if (!ctx.isCurrent()) throw new PullStoppedError();
}

/** The answer of one read request in the client's `{ data, error }` form. */
export type ReadAnswer = PromiseLike<PageAnswer<ServerRecord>>;

/** A query on one table, still open for filters; `order` and `range` come from the caller. */
// The client's builder types are generic over the generated schema, which this app does not use.
export type OpenQuery = any;

/** All rows of a query, page by page by id, so rows deleted meanwhile cannot hide others from the read. */
export function readAllPages(
  ctx: PullContext,
  query: () => OpenQuery,
  onError: (error: unknown) => void,
  onPage?: (rows: ServerRecord[]) => void | Promise<void>,
): Promise<ServerRecord[] | null> {
  const fetchPage: FetchPage<ServerRecord> = (afterKey, limit, throughKey) => {
    let q = query();
    if (afterKey !== null) q = q.gt("id", afterKey);
    if (throughKey !== undefined && throughKey !== null) q = q.lte("id", throughKey);
    return q.order("id", { ascending: true }).limit(limit).abortSignal(ctx.signal) as ReadAnswer;
  };
  return fetchAllPages(fetchPage, (row) => row.id, { onError, onPage });
}

/** One request; answers the rows or null after logging the error. */
export async function readOnce(
  ctx: PullContext,
  query: OpenQuery,
  onError: (error: unknown) => void,
): Promise<ServerRecord[] | null> {
  try {
    const { data, error } = (await query.abortSignal(ctx.signal)) as PageAnswer<ServerRecord>;
    if (error || !Array.isArray(data)) {
      onError(error ?? new Error("no rows in the answer"));
      return null;
    }
    return data;
  } catch (error) {
    onError(error);
    return null;
  }
}

export function textIds(rows: readonly ServerRecord[], column: string = "id"): string[] {
  const ids = new Set<string>();
  for (const row of rows) {
    const value = row[column];
    if (typeof value === "string" && value !== "") ids.add(value);
  }
  return [...ids];
}
