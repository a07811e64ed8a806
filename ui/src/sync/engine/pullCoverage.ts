/**
 * What the latest cycles' pulls have already read: which gyms, and from when on. A request for a sync
 * that these cover waits for the cycle under way, or needs none, instead of a second full pull.
 */

/** Notified changes this close to a cycle's start may come from a server clock a little ahead of this one. */
export const CHANGE_CLOCK_MARGIN_MS = 60_000;

export interface PullCoverage {
  cycleStarted(at: number): void;
  /** The gyms the pull of the cycle under way reads. */
  pullChoseGyms(gymIds: readonly string[]): void;
  cycleCompleted(): void;
  /** The pull of the latest cycle read every one of these gyms. */
  readGyms(gymIds: readonly string[]): boolean;
  /** A cycle that began after a change at `changedAt`: "running" (under way) or "done" (completed), or none. */
  cycleAfter(changedAt: number): "running" | "done" | null;
}

export function createPullCoverage(isSyncing: () => boolean): PullCoverage {
  let cycle = 0;
  let startedAt = -Infinity;
  let gymsRead: { cycle: number; ids: ReadonlySet<string> } | null = null;
  let lastCompletedStart = -Infinity;
  return {
    cycleStarted(at) {
      cycle += 1;
      startedAt = at;
    },
    pullChoseGyms(gymIds) {
      gymsRead = { cycle, ids: new Set(gymIds) };
    },
    cycleCompleted() {
      lastCompletedStart = startedAt;
    },
    readGyms(gymIds) {
      const read = gymsRead;
      return read !== null && read.cycle === cycle && gymIds.every((id) => read.ids.has(id));
    },
    cycleAfter(changedAt) {
      const before = changedAt + CHANGE_CLOCK_MARGIN_MS;
      if (isSyncing() && startedAt > before) return "running";
      return lastCompletedStart > before ? "done" : null;
    },
  };
}
