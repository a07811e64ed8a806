/** How much of a member's bookings and payments the detail screen reads and shows. */

export const MEMBER_ACTIVITY_VISIBLE_ROWS = 8;
export const MEMBER_ACTIVITY_EXPANDED_LIMIT = 500;

/** One more than is shown while collapsed, so the screen knows whether a "see all" link is due. */
export function activityFetchLimit(expanded: boolean): number {
  return expanded ? MEMBER_ACTIVITY_EXPANDED_LIMIT : MEMBER_ACTIVITY_VISIBLE_ROWS + 1;
}

export type ActivityToggle = "seeAll" | "showLess" | null;

export function activityRowsView<T>(rows: readonly T[], expanded: boolean): { rows: readonly T[]; toggle: ActivityToggle } {
  const more = rows.length > MEMBER_ACTIVITY_VISIBLE_ROWS;
  if (expanded) return { rows, toggle: more ? "showLess" : null };
  return { rows: rows.slice(0, MEMBER_ACTIVITY_VISIBLE_ROWS), toggle: more ? "seeAll" : null };
}

export interface SequenceGuard {
  next(): number;
  isCurrent(ticket: number): boolean;
}

/** Lets only the latest of overlapping loads write its results. */
export function createSequenceGuard(): SequenceGuard {
  let latest = 0;
  return {
    next: () => ++latest,
    isCurrent: (ticket) => ticket === latest,
  };
}
