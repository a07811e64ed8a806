/** What every step of one pull shares: the client, the clock, the logger and the currency check. */
import type { SupabaseClient } from "@supabase/supabase-js";
import { fetchAllPages, type FetchPage, type PageAnswer } from "./fetchAllPages";
import { PullStoppedError } from "./pullGeneration";
import type { ServerRecord, WriteOptions } from "./pulledRows";
import type { SyncLogger } from "../syncEngineTypes";

/** A single-request answer this long may have been cut by the server, so it never prunes. */
export const PRUNE_ROW_CAP = 1000;

export interface PullContext {
  readonly client: SupabaseClient;
  readonly signal: AbortSignal;
  readonly logger: SyncLogger;
  /** Epoch milliseconds when the pull started. */
  readonly nowMs: number;
  /** False once the user signed out or changed, or the cycle's time ran out. */
  readonly isCurrent: () => boolean;
  readonly write: WriteOptions;
}

export function createPullContext(
  client: SupabaseClient,
  isIdentityCurrent: () => boolean,
  options: { signal?: AbortSignal; logger: SyncLogger; nowMs: number },
): PullContext {
  const signal = options.signal ?? new AbortController().signal;
  const isCurrent = () => !signal.aborted && isIdentityCurrent();
  return {
    client,
    signal,
    logger: options.logger,
    nowMs: options.nowMs,
    isCurrent,
    write: { isCurrent, nowSeconds: Math.floor(options.nowMs / 1000), logger: options.logger },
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
