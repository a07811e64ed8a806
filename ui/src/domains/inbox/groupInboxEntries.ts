/** An inbox entry as the list shows it: rendered texts in the current language plus its read state. */
export interface DisplayedInboxEntry {
  id: string;
  title: string;
  body: string;
  /** Epoch milliseconds. */
  receivedAt: number;
  readAt: number | null;
}

export type InboxFilter = "all" | "unread";

export type InboxGroupKey = "today" | "earlier";

export interface InboxGroup<E> {
  key: InboxGroupKey;
  entries: E[];
}

type Groupable = Pick<DisplayedInboxEntry, "receivedAt" | "readAt">;

function startOfLocalDay(now: number): number {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

/** Today and Earlier by the local calendar day of `now`, each in the given order; empty groups left out. */
export function groupInboxEntries<E extends Groupable>(entries: readonly E[], filter: InboxFilter, now: number): InboxGroup<E>[] {
  const dayStart = startOfLocalDay(now);
  const today: E[] = [];
  const earlier: E[] = [];
  for (const entry of entries) {
    if (filter === "unread" && entry.readAt !== null) continue;
    // A time that is not an instant sorts as the earliest possible one.
    const at = Number.isFinite(entry.receivedAt) ? entry.receivedAt : -Infinity;
    (at >= dayStart ? today : earlier).push(entry);
  }
  const groups: InboxGroup<E>[] = [];
  if (today.length > 0) groups.push({ key: "today", entries: today });
  if (earlier.length > 0) groups.push({ key: "earlier", entries: earlier });
  return groups;
}
