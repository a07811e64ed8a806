export type SortKey = number | string | null | undefined;
export type SortDirection = "asc" | "desc";

export interface SortState {
  columnKey: string;
  direction: SortDirection;
}

/** Next sort state after activating a column's header: ascending, descending, then the caller's order. */
export function nextSortState(current: SortState | null, columnKey: string): SortState | null {
  if (!current || current.columnKey !== columnKey) return { columnKey, direction: "asc" };
  if (current.direction === "asc") return { columnKey, direction: "desc" };
  return null;
}

function isMissing(key: SortKey): key is null | undefined {
  return key === null || key === undefined || (typeof key === "number" && Number.isNaN(key));
}

export function createSortCollator(locale: string): Intl.Collator {
  return new Intl.Collator(locale, { sensitivity: "base", numeric: true });
}

/** Missing keys go last in both directions; only present keys are reversed when descending. */
export function compareSortKeys(a: SortKey, b: SortKey, direction: SortDirection, collator: Intl.Collator): number {
  const aMissing = isMissing(a);
  const bMissing = isMissing(b);
  if (aMissing || bMissing) {
    if (aMissing && bMissing) return 0;
    return aMissing ? 1 : -1;
  }
  const result = typeof a === "number" && typeof b === "number" ? a - b : collator.compare(String(a), String(b));
  return direction === "desc" ? -result : result;
}

/** Sorted copy; Array.prototype.sort is stable, so equal keys keep the caller's order. */
export function sortRows<T>(
  rows: readonly T[],
  sortValue: (row: T) => SortKey,
  direction: SortDirection,
  collator: Intl.Collator,
): T[] {
  return rows
    .map((row) => ({ row, key: sortValue(row) }))
    .sort((x, y) => compareSortKeys(x.key, y.key, direction, collator))
    .map((entry) => entry.row);
}

/** Milliseconds since the epoch of a date text, or null when it is absent, empty or no date. */
export function dateSortValue(value: string | null | undefined): number | null {
  if (!value) return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}
