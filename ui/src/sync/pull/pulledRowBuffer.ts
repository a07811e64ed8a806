/**
 * Server rows that come a chunk at a time, written a full statement at a time in the order they
 * came: every statement is a commit of its own, so a hundred-row chunk each would cost many more.
 * A full statement is written while the next chunks are taken; the one after it waits for it.
 */
import { PullStoppedError } from "./pullGeneration";
import { writePulledRows, type RowWriter, type ServerRecord, type WriteOptions } from "./pulledRows";

export interface PulledRowBuffer {
  /** Takes a chunk's rows and starts the write of what fills a statement; a stopped pull ends here. */
  add(rows: readonly ServerRecord[]): Promise<void>;
  /** Writes what is left, once the statement being written is done. */
  flush(): Promise<void>;
}

export function bufferPulledRows(writer: RowWriter, options: WriteOptions): PulledRowBuffer {
  const full = writer.rowsPerStatement;
  let waiting: ServerRecord[] = [];
  // The statement on its way; its failure (a stopped pull) comes out of the next add or the flush.
  let writing: Promise<unknown> = Promise.resolve();

  return {
    async add(rows) {
      if (!options.isCurrent()) {
        // What was already sent still lands before the pull gives up.
        await writing.catch(() => {});
        throw new PullStoppedError();
      }
      for (const row of rows) waiting.push(row);
      while (waiting.length >= full) {
        const statement = waiting.slice(0, full);
        waiting = waiting.slice(full);
        // At most one statement on its way: the one after it waits here.
        await writing;
        writing = writePulledRows(writer, statement, options);
        writing.catch(() => {});
      }
    },
    async flush() {
      const rest = waiting;
      waiting = [];
      await writing;
      if (rest.length > 0) await writePulledRows(writer, rest, options);
    },
  };
}
