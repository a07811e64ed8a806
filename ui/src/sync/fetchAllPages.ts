/** Paged reads that never lose rows to the server's per-response cap. */

export const PULL_PAGE_SIZE = 1000;
export const ID_CHUNK_SIZE = 100;
/** Most rows the backend returns for one request, whatever range was asked for. */
export const SERVER_ROW_CAP = 1000;

export interface PageAnswer<T> {
  data: T[] | null;
  error: unknown;
}

export type FetchPage<T> = (from: number, to: number) => PromiseLike<PageAnswer<T>>;

export interface FetchAllPagesOptions {
  pageSize?: number;
  serverRowCap?: number;
  onError?: (error: unknown) => void;
}

/**
 * Reads ranges 0..n-1, n..2n-1, … until a page comes back short. A page is never asked larger than
 * the server's cap, so a short page can only mean the end and never a cut answer. Any error or
 * missing page gives no result at all.
 */
export async function fetchAllPages<T>(fetchPage: FetchPage<T>, options: FetchAllPagesOptions = {}): Promise<T[] | null> {
  const pageSize = Math.min(options.pageSize ?? PULL_PAGE_SIZE, options.serverRowCap ?? SERVER_ROW_CAP);
  if (!Number.isInteger(pageSize) || pageSize <= 0) throw new RangeError(`page size must be a positive integer (got ${pageSize})`);
  const rows: T[] = [];
  for (let from = 0; ; from += pageSize) {
    let answer: PageAnswer<T>;
    try {
      answer = await fetchPage(from, from + pageSize - 1);
    } catch (error) {
      options.onError?.(error);
      return null;
    }
    if (answer.error || !Array.isArray(answer.data)) {
      options.onError?.(answer.error ?? new Error(`missing page ${from}-${from + pageSize - 1}`));
      return null;
    }
    rows.push(...answer.data);
    if (answer.data.length < pageSize) return rows;
  }
}

export function chunked<T>(items: readonly T[], size: number = ID_CHUNK_SIZE): T[][] {
  const chunks: T[][] = [];
  for (let i = 0; i < items.length; i += size) chunks.push(items.slice(i, i + size));
  return chunks;
}
