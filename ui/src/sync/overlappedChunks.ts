/** Chunk after chunk of a read, the next one asked for while the previous one is written; writes keep their order. */

export interface OverlappedChunks<Chunk, Rows> {
  chunks: readonly Chunk[];
  /** One chunk's rows, or null when its read failed; never rejects. */
  read: (chunk: Chunk) => Promise<Rows | null>;
  /** Writes one chunk's rows; answers false to end without the later chunks. */
  write: (rows: Rows, chunk: Chunk) => Promise<boolean | void>;
  /** What a failed read does: "skip" goes on with the next chunk, "stop" ends. */
  onFailedRead: "skip" | "stop";
  /** A later chunk is asked for ahead only while this holds (the pull is still current). */
  mayReadAhead: () => boolean;
}

/**
 * Works through the chunks as a plain loop of read-then-write would, in the same order and with
 * the same writes, but the read of chunk k+1 runs while chunk k is written. A chunk read ahead
 * whose turn never comes (a write ended the loop or threw) is dropped unwritten.
 */
export async function writeChunksOverlapped<Chunk, Rows>(input: OverlappedChunks<Chunk, Rows>): Promise<void> {
  const { chunks, read, write } = input;
  let ahead: Promise<Rows | null> | null = chunks.length > 0 ? read(chunks[0]) : null;
  try {
    for (let i = 0; i < chunks.length; i++) {
      const rows = await (ahead ?? read(chunks[i]));
      ahead = null;
      const hasNext = i + 1 < chunks.length;
      if (rows === null) {
        if (input.onFailedRead === "stop") return;
        continue;
      }
      if (hasNext && input.mayReadAhead()) ahead = read(chunks[i + 1]);
      if ((await write(rows, chunks[i])) === false) return;
    }
  } finally {
    // A read that is no longer wanted must not surface as an unhandled rejection.
    ahead?.catch(() => {});
  }
}
