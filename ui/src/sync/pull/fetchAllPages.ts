/** Paged reads that never lose rows to the server's per-response cap. */

export const PULL_PAGE_SIZE = 1000;
export const ID_CHUNK_SIZE = 100;
/** Id chunks asked for ahead of the one being written: the gateway answers them side by side, and the
 * web view opens at most six connections to one host (the realtime socket holds one of them). */
export const CHUNK_READS_AHEAD = 3;
/** Most rows the backend returns for one request, whatever range was asked for. */
export const SERVER_ROW_CAP = 1000;

export interface PageAnswer<T> {
  data: T[] | null;
  error: unknown;
}

/**
 * One page: at most `limit` rows whose key is greater than `afterKey` (all rows from the start when null)
 * and not greater than `throughKey` (no end when null or not given), by key.
 */
export type FetchPage<T> = (afterKey: string | null, limit: number, throughKey?: string | null) => PromiseLike<PageAnswer<T>>;

export interface FetchAllPagesOptions<T> {
  pageSize?: number;
  serverRowCap?: number;
  onError?: (error: unknown) => void;
  /**
   * Each page's rows as it comes, in the order pages arrive; its range asks for the next page once
   * the returned promise settles. Pages given before a failed one stay given.
   */
  onPage?: (rows: T[]) => void | Promise<void>;
}

export class PageKeyError extends Error {
  constructor(afterKey: string | null) {
    super(`page after ${afterKey ?? "the start"} ended on a row without a usable key`);
    this.name = "PageKeyError";
  }
}

const CANONICAL_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** Where the rest of a long read is cut into ranges read side by side: quarters of the uuid space. */
export const KEY_RANGE_BOUNDS = [
  "3fffffff-ffff-ffff-ffff-ffffffffffff",
  "7fffffff-ffff-ffff-ffff-ffffffffffff",
  "bfffffff-ffff-ffff-ffff-ffffffffffff",
] as const;

type RangeRead<T> = { rows: T[]; lastKey: string | null } | { error: unknown };

/**
 * Pages of keys after `afterKey` up to `throughKey`, until one comes back short or, with `firstPageOnly`,
 * after the first; `lastKey` is where a read that stopped on a full page would go on.
 */
async function readRange<T>(
  fetchPage: FetchPage<T>,
  keyOf: (row: T) => unknown,
  pageSize: number,
  afterKey: string | null,
  throughKey: string | null,
  firstPageOnly: boolean,
  onPage: ((rows: T[]) => void | Promise<void>) | undefined,
): Promise<RangeRead<T>> {
  const rows: T[] = [];
  for (;;) {
    let answer: PageAnswer<T>;
    try {
      answer = await fetchPage(afterKey, pageSize, throughKey);
    } catch (error) {
      return { error };
    }
    if (answer.error || !Array.isArray(answer.data)) {
      return { error: answer.error ?? new Error(`missing page after ${afterKey ?? "the start"}`) };
    }
    for (const row of answer.data) rows.push(row);
    await onPage?.(answer.data);
    if (answer.data.length < pageSize) return { rows, lastKey: null };
    const lastKey = keyOf(answer.data[answer.data.length - 1]);
    // A key that does not move on would read the same page forever.
    if (typeof lastKey !== "string" || lastKey === "" || lastKey === afterKey) return { error: new PageKeyError(afterKey) };
    afterKey = lastKey;
    if (firstPageOnly) return { rows, lastKey };
  }
}

/**
 * Reads page after page by key until a page comes back short. Each page starts after the last key
 * seen, so a row deleted between two requests cannot push another row out of the read (as offsets
 * would). A page is never asked larger than the server's cap, so a short page can only mean the
 * end. Any error or missing page gives no result at all.
 *
 * When the first page comes back full and its keys are uuids, the rest of the key space is cut at
 * `KEY_RANGE_BOUNDS` and the ranges are read side by side; the answer is the same rows in the same
 * order as one range read page after page.
 */
export async function fetchAllPages<T>(
  fetchPage: FetchPage<T>,
  keyOf: (row: T) => unknown,
  options: FetchAllPagesOptions<T> = {},
): Promise<T[] | null> {
  const pageSize = Math.min(options.pageSize ?? PULL_PAGE_SIZE, options.serverRowCap ?? SERVER_ROW_CAP);
  if (!Number.isInteger(pageSize) || pageSize <= 0) throw new RangeError(`page size must be a positive integer (got ${pageSize})`);
  const first = await readRange(fetchPage, keyOf, pageSize, null, null, true, options.onPage);
  if ("error" in first) {
    options.onError?.(first.error);
    return null;
  }
  if (first.lastKey === null) return first.rows;
  const lastKey = first.lastKey;
  // Uuids in their canonical form compare in JavaScript as the server orders them.
  const bounds = CANONICAL_UUID.test(lastKey) ? KEY_RANGE_BOUNDS.filter((bound) => bound > lastKey) : [];
  const starts = [lastKey, ...bounds];
  const ranges = await Promise.all(
    starts.map((after, i) =>
      readRange(fetchPage, keyOf, pageSize, after, i < bounds.length ? bounds[i] : null, false, options.onPage),
    ),
  );
  const rows = first.rows;
  for (const range of ranges) {
    if ("error" in range) {
      options.onError?.(range.error);
      return null;
    }
    for (const row of range.rows) rows.push(row);
  }
  return rows;
}

export function chunked<T>(items: readonly T[], size: number = ID_CHUNK_SIZE): T[][] {
  const chunks: T[][] = [];
  for (let i = 0; i < items.length; i += size) chunks.push(items.slice(i, i + size));
  return chunks;
}
