// Chunked reads written in order while later chunks are read ahead.
import { describe, expect, it } from "vitest";
import { writeChunksOverlapped } from "./overlappedChunks";

/** Reads that settle only when the test says so, and a log of what happened in which order. */
function harness(options: { failRead?: number; writeAnswers?: Record<number, boolean>; throwOnWrite?: number } = {}) {
  const events: string[] = [];
  const reads = new Map<number, () => void>();
  return {
    events,
    /** Settles the read of chunk n (it must have been asked for). */
    settle(n: number) {
      reads.get(n)!();
    },
    asked: () => [...reads.keys()],
    input(chunks: number[], onFailedRead: "skip" | "stop") {
      return {
        chunks,
        onFailedRead,
        mayReadAhead: () => true,
        read: (n: number) => {
          events.push(`read ${n}`);
          return new Promise<number[] | null>((resolve) => {
            reads.set(n, () => resolve(n === options.failRead ? null : [n]));
          });
        },
        write: async (rows: number[]) => {
          const n = rows[0];
          events.push(`write ${n}`);
          // The write takes a while: long enough for the read ahead to be asked for and answered.
          await Promise.resolve();
          reads.get(n + 1)?.();
          await new Promise((resolve) => setTimeout(resolve, 0));
          events.push(`wrote ${n}`);
          if (n === options.throwOnWrite) throw new Error("write refused");
          return options.writeAnswers?.[n];
        },
      };
    },
  };
}

describe("writeChunksOverlapped", () => {
  it("asks for the next chunk while the previous one is written, and writes in order", async () => {
    const h = harness();
    const done = writeChunksOverlapped(h.input([1, 2, 3], "stop"));
    h.settle(1);
    await done;
    // Each read is asked for before the write of the chunk ahead of it has finished.
    expect(h.events).toEqual(["read 1", "read 2", "write 1", "wrote 1", "read 3", "write 2", "wrote 2", "write 3", "wrote 3"]);
  });

  it.each([
    { how: "stop", writes: ["write 1"], reads: [1, 2] },
    { how: "skip", writes: ["write 1", "write 3"], reads: [1, 2, 3] },
  ] as const)("after a failed read, $how as a plain loop would", async ({ how, writes, reads }) => {
    const h = harness({ failRead: 2 });
    const done = writeChunksOverlapped(h.input([1, 2, 3], how));
    h.settle(1);
    // Under "skip", chunk 3 is asked for only after chunk 2's read failed; answer it then.
    const poll = setInterval(() => h.asked().includes(3) && h.settle(3), 1);
    await done;
    clearInterval(poll);
    expect(h.events.filter((e) => e.startsWith("write"))).toEqual(writes);
    expect(h.asked()).toEqual(reads);
  });

  it.each([
    { name: "a write that ends the loop", options: { writeAnswers: { 2: false } } },
    { name: "a write that throws", options: { throwOnWrite: 2 } },
  ])("drops the chunk read ahead after $name", async ({ options }) => {
    const h = harness(options);
    const done = writeChunksOverlapped(h.input([1, 2, 3, 4], "stop"));
    h.settle(1);
    await done.catch(() => {});
    expect(h.events.filter((e) => e.startsWith("write"))).toEqual(["write 1", "write 2"]);
    expect(h.asked()).toEqual([1, 2, 3]);
  });

  it("reads nothing ahead while it may not", async () => {
    const h = harness();
    const done = writeChunksOverlapped({ ...h.input([1, 2], "stop"), mayReadAhead: () => false });
    h.settle(1);
    // Chunk 2 is asked for only in its turn, as a plain loop would.
    const poll = setInterval(() => h.asked().includes(2) && h.settle(2), 1);
    await done;
    clearInterval(poll);
    expect(h.events).toEqual(["read 1", "write 1", "wrote 1", "read 2", "write 2", "wrote 2"]);
  });

  it("keeps as many reads ahead as it is given, and writes in order however they settle", async () => {
    const asked: number[] = [];
    const settles = new Map<number, () => void>();
    const written: { chunk: number; askedBefore: number[] }[] = [];
    const done = writeChunksOverlapped({
      chunks: [1, 2, 3, 4, 5, 6],
      onFailedRead: "stop",
      mayReadAhead: () => true,
      readAhead: 3,
      read: (n: number) => {
        asked.push(n);
        return new Promise<number[] | null>((resolve) => settles.set(n, () => resolve([n])));
      },
      write: async (rows: number[]) => {
        written.push({ chunk: rows[0], askedBefore: [...asked] });
        // Later chunks answer first: the writes must still come in chunk order.
        for (const n of [...settles.keys()].reverse()) settles.get(n)!();
      },
    });
    settles.get(1)!();
    await done;
    expect(written.map((w) => w.chunk)).toEqual([1, 2, 3, 4, 5, 6]);
    expect(written[0].askedBefore).toEqual([1, 2, 3, 4]);
    expect(written[2].askedBefore).toEqual([1, 2, 3, 4, 5, 6]);
  });
});
