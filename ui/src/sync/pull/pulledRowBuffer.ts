/**
 * Server rows that come a chunk at a time, written a full statement at a time in the order they
 * came: every statement is a commit of its own, so a hundred-row chunk each would cost many more.
 * Each full statement is queued in the pull's write lane while the next chunks are taken.
 */
import { PullStoppedError } from "./pullGeneration";
import { preparePulledRows, writePreparedRows, type WriteOptions } from "./pulledRows";
import type { RowWriter, ServerRecord } from "./rowWriter";
import { WRITE_BACKLOG_ROWS, type PullWriteLane } from "./pullWriteLane";

export interface PulledRowBuffer {
  /**
   * Takes a chunk's rows and queues each statement they fill, first waiting while the lane holds
   * more rows than the reads may get ahead of the writes; a stopped pull ends here.
   */
  add(rows: readonly ServerRecord[]): Promise<void>;
  /** Queues what is left; like every statement, it is written once the lane gets to it. */
  flush(): void;
}

export function bufferPulledRows(
  writer: RowWriter,
  options: WriteOptions,
  lane: PullWriteLane,
  onFailure: (error: unknown) => void,
  backlogRows: number = WRITE_BACKLOG_ROWS,
): PulledRowBuffer {
  const full = writer.rowsPerStatement;
  let waiting: ServerRecord[] = [];
  const send = (rows: ServerRecord[]) => {
    const statements = preparePulledRows(writer, rows, options.nowSeconds);
    lane
      .queue(rows.length, async (sent) => {
        await writePreparedRows(writer, statements, options, sent);
      })
      .catch((error: unknown) => {
        // A stopped pull comes out of the lane's drain.
        if (!(error instanceof PullStoppedError)) onFailure(error);
      });
  };

  return {
    async add(rows) {
      if (lane.stopped || !options.isCurrent()) throw new PullStoppedError();
      for (const row of rows) waiting.push(row);
      while (waiting.length >= full) {
        const statement = waiting.slice(0, full);
        waiting = waiting.slice(full);
        await lane.whenBacklogAtMost(Math.max(backlogRows, full));
        if (lane.stopped) throw new PullStoppedError();
        send(statement);
      }
    },
    flush() {
      if (waiting.length > 0) send(waiting);
      waiting = [];
    },
  };
}
