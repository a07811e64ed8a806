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
   * Runs `work` once the write queued before it has sent its last statement (or ended) and the one
   * before that has ended; settles as `work` does. `work` calls `sent` once its last statement is
   * on its way, so the host has the next statement in hand when it finishes this one (the host runs
   * a database's statements in the order they came). `rows`: how many pulled rows it holds, counted
   * in the backlog until it ends. Once a write has found the pull stopped, later work does not run
   * and its promise rejects with `PullStoppedError`.
   */
  queue(rows: number, work: (sent: () => void) => Promise<void>): Promise<void>;
  /** Settles once the rows queued and not yet written are at most `rows`, or the lane has stopped. */
  whenBacklogAtMost(rows: number): Promise<void>;
  /** True once a write found the pull stopped. */
  readonly stopped: boolean;
  /** Waits for every queued write; rejects with `PullStoppedError` when one found the pull stopped. */
  drain(): Promise<void>;
}

export function createPullWriteLane(): PullWriteLane {
  // When the next write may start, and when the last one queued has ended.
  let startGate: Promise<unknown> = Promise.resolve();
  let lastDone: Promise<unknown> = Promise.resolve();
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
      let markSent!: () => void;
      const sent = new Promise<void>((resolve) => {
        markSent = resolve;
      });
      const run = startGate.then(async () => {
        try {
          if (stopped) throw new PullStoppedError();
          await work(markSent);
        } catch (error) {
          if (error instanceof PullStoppedError) stopped = true;
          throw error;
        } finally {
          markSent();
          backlog -= rows;
          wake();
        }
      });
      const done = run.catch(() => {});
      // At most two writes on their way: the next starts once this one is sent and the one before it has ended.
      startGate = Promise.all([sent, lastDone]);
      lastDone = done;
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
      await lastDone;
      if (stopped) throw new PullStoppedError();
    },
  };
}
