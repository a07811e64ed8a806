/**
 * The writes of one gym's pull, one after another in the order its steps queue them, while the
 * reads of the later steps go on: the mirror sees the steps' effects in the same order as a pull
 * that waited for every write before reading on.
 */
import { PullStoppedError } from "./pullGeneration";

/** Pulled rows the reads may hold, queued and not yet written, before they wait for the writes. */
export const WRITE_BACKLOG_ROWS = 10_000;

export interface PullWriteLane {
  /**
   * Runs `work` once every write queued before it has ended; settles as `work` does. `rows`: how
   * many pulled rows it holds, counted in the backlog until it ends. Once a write has found the
   * pull stopped, later work does not run and its promise rejects with `PullStoppedError`.
   */
  queue(rows: number, work: () => Promise<void>): Promise<void>;
  /** Settles once the rows queued and not yet written are at most `rows`, or the lane has stopped. */
  whenBacklogAtMost(rows: number): Promise<void>;
  /** True once a write found the pull stopped. */
  readonly stopped: boolean;
  /** Waits for every queued write; rejects with `PullStoppedError` when one found the pull stopped. */
  drain(): Promise<void>;
}

export function createPullWriteLane(): PullWriteLane {
  let tail: Promise<unknown> = Promise.resolve();
  let backlog = 0;
  let stopped = false;
  const waiters: { rows: number; resolve: () => void }[] = [];

  const wake = () => {
    for (let i = waiters.length - 1; i >= 0; i--) {
      if (stopped || backlog <= waiters[i].rows) waiters.splice(i, 1)[0].resolve();
    }
  };

  return {
    queue(rows, work) {
      backlog += rows;
      const run = tail.then(async () => {
        try {
          if (stopped) throw new PullStoppedError();
          await work();
        } catch (error) {
          if (error instanceof PullStoppedError) stopped = true;
          throw error;
        } finally {
          backlog -= rows;
          wake();
        }
      });
      // The next write waits for this one however it ends.
      tail = run.catch(() => {});
      return run;
    },
    whenBacklogAtMost(rows) {
      if (stopped || backlog <= rows) return Promise.resolve();
      return new Promise((resolve) => waiters.push({ rows, resolve }));
    },
    get stopped() {
      return stopped;
    },
    async drain() {
      await tail;
      if (stopped) throw new PullStoppedError();
    },
  };
}
