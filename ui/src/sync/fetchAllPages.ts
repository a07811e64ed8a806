/** Paged reads that never lose rows to the server's per-response cap. */

export const PULL_PAGE_SIZE = 1000;
export const ID_CHUNK_SIZE = 100;
/** Most rows the backend returns for one request, whatever range was asked for. */
export const SERVER_ROW_CAP = 1000;

export interface PageAnswer<T> {
  data: T[] | null;
  error: unknown;
}

/** One page: at most `limit` rows whose key is greater than `afterKey` (all rows from the start when null), by key. */
export type FetchPage<T> = (afterKey: string | null, limit: number) => PromiseLike<PageAnswer<T>>;

export interface FetchAllPagesOptions {
  pageSize?: number;
  serverRowCap?: number;
  onError?: (error: unknown) => void;
}

export class PageKeyError extends Error {
  constructor(afterKey: string | null) {
    super(`page after ${afterKey ?? "the start"} ended on a row without a usable key`);
    this.name = "PageKeyError";
  }
}

/**
 * Reads page after page by key until a page comes back short. Each page starts after the last key
 * seen, so a row deleted between two requests cannot push another row out of the read (as offsets
 * would). A page is never asked larger than the server's cap, so a short page can only mean the
 * end. Any error or missing page gives no result at all.
 */
export async function fetchAllPages<T>(
  fetchPage: FetchPage<T>,
  keyOf: (row: T) => unknown,
  options: FetchAllPagesOptions = {},
): Promise<T[] | null> {
  const pageSize = Math.min(options.pageSize ?? PULL_PAGE_SIZE, options.serverRowCap ?? SERVER_ROW_CAP);
  if (!Number.isInteger(pageSize) || pageSize <= 0) throw new RangeError(`page size must be a positive integer (got ${pageSize})`);
  const rows: T[] = [];
  let afterKey: string | null = null;
  for (;;) {
    let answer: PageAnswer<T>;
    try {
      answer = await fetchPage(afterKey, pageSize);
    } catch (error) {
      options.onError?.(error);
      return null;
    }
    if (answer.error || !Array.isArray(answer.data)) {
      options.onError?.(answer.error ?? new Error(`missing page after ${afterKey ?? "the start"}`));
      return null;
    }
    rows.push(...answer.data);
    if (answer.data.length < pageSize) return rows;
    const lastKey = keyOf(answer.data[answer.data.length - 1]);
    // A key that does not move on would read the same page forever.
    if (typeof lastKey !== "string" || lastKey === "" || lastKey === afterKey) {
      options.onError?.(new PageKeyError(afterKey));
      return null;
    }
    afterKey = lastKey;
  }
}

export function chunked<T>(items: readonly T[], size: number = ID_CHUNK_SIZE): T[][] {
  const chunks: T[][] = [];
  for (let i = 0; i < items.length; i += size) chunks.push(items.slice(i, i + size));
  return chunks;
}
