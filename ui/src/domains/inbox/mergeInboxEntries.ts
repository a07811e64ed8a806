import { INBOX_CAP, type InboxEntry } from "./inboxTables";

/**
 * Adds `added` to `base` by id: a known id keeps the present entry, taking only a read mark it lacked.
 * Newest first (ties keep arrival order, base first), at most the cap.
 */
export function mergeInboxEntries(base: readonly InboxEntry[], added: readonly InboxEntry[]): InboxEntry[] {
  const merged: InboxEntry[] = [];
  const indexById = new Map<string, number>();
  for (const entry of [...base, ...added]) {
    const at = indexById.get(entry.id);
    if (at === undefined) {
      indexById.set(entry.id, merged.length);
      merged.push(entry);
    } else if (merged[at].readAt === null && entry.readAt !== null) {
      merged[at] = { ...merged[at], readAt: entry.readAt };
    }
  }
  // Array.prototype.sort is stable, so equal times keep the merge order.
  merged.sort((a, b) => b.receivedAt - a.receivedAt);
  return merged.slice(0, INBOX_CAP);
}

export function countUnread(entries: readonly InboxEntry[]): number {
  return entries.reduce((count, entry) => (entry.readAt === null ? count + 1 : count), 0);
}
