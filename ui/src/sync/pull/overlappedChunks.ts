/** Chunk after chunk of a read, the next ones asked for while the previous one is written; writes keep their order. */

export interface OverlappedChunks<Chunk, Rows> {
  chunks: readonly Chunk[];
  /** One chunk's rows, or null when its read failed; never rejects. */
  read: (chunk: Chunk) => Promise<Rows | null>;
  /** Writes one chunk's rows; answers false to end without the later chunks. */
  write: (rows: Rows, chunk: Chunk) => Promise<boolean | void>;
  /** What a failed read does: "skip" goes on with the next chunk, "stop" ends. */
  onFailedRead: "skip" | "stop";
  /** Later chunks are asked for ahead only while this holds (the pull is still current). */
  mayReadAhead: () => boolean;
  /** How many later chunks may be asked for while one is written (1 unless given). */
  readAhead?: number;
}

/**
 * Works through the chunks as a plain loop of read-then-write would, in the same order and with
 * the same writes, but the reads of the next chunks run while chunk k is written. A chunk read
 * ahead whose turn never comes (a write ended the loop or threw, a read failed under "stop") is
 * dropped unwritten.
 */
export async function writeChunksOverlapped<Chunk, Rows>(input: OverlappedChunks<Chunk, Rows>): Promise<void> {
  const { chunks, read, write } = input;
  const depth = Math.max(1, Math.floor(input.readAhead ?? 1));
  // Reads asked for and not yet taken, for chunks next, next + 1, …
  const ahead: Promise<Rows | null>[] = [];
  let next = 0;
  const askAhead = (upTo: number) => {
    while (next < chunks.length && next <= upTo) ahead.push(read(chunks[next++]));
  };
  try {
    askAhead(0);
    for (let i = 0; i < chunks.length; i++) {
      if (ahead.length === 0) askAhead(i);
      const rows = await ahead.shift()!;
      if (rows === null) {
        if (input.onFailedRead === "stop") return;
        continue;
      }
      if (input.mayReadAhead()) askAhead(i + depth);
      if ((await write(rows, chunks[i])) === false) return;
    }
  } finally {
    // Reads that are no longer wanted must not surface as unhandled rejections.
    for (const pending of ahead) pending.catch(() => {});
  }
}
