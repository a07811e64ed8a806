// The pull's write lane: one write at a time in queue order, a backlog the reads wait on, and a stop.
import { describe, expect, it } from "vitest";
import { PullStoppedError } from "./pullGeneration";
import { createPullWriteLane } from "./pullWriteLane";

/** A write that records when it starts and ends only when released (or failed). */
function heldWrite(events: string[], name: string) {
  let release!: () => void;
  let fail!: (error: unknown) => void;
  const done = new Promise<void>((resolve, reject) => {
    release = resolve;
    fail = reject;
  });
  return {
    work: async () => {
      events.push(`start ${name}`);
      await done;
      events.push(`end ${name}`);
    },
    release: () => release(),
    fail: (error: unknown) => fail(error),
  };
}

describe("pull write lane", () => {
  it("runs each write once the ones queued before it have ended, however they ended", async () => {
    const lane = createPullWriteLane();
    const events: string[] = [];
    const a = heldWrite(events, "a");
    const b = heldWrite(events, "b");
    const c = heldWrite(events, "c");
    const doneA = lane.queue(1, a.work);
    const doneB = lane.queue(1, b.work);
    await expect.poll(() => events).toEqual(["start a"]);
    a.release();
    await doneA;
    await expect.poll(() => events).toEqual(["start a", "end a", "start b"]);
    // Queued while b runs: it still waits for b, which fails.
    const doneC = lane.queue(1, c.work);
    b.fail(new Error("disk full"));
    await expect(doneB).rejects.toThrow("disk full");
    await expect.poll(() => events).toEqual(["start a", "end a", "start b", "start c"]);
    c.release();
    await doneC;
    await lane.drain();
  });

  it("starts the next write once the one before has sent its statement, but not a third", async () => {
    const lane = createPullWriteLane();
    const events: string[] = [];
    const a = heldWrite(events, "a");
    const b = heldWrite(events, "b");
    const c = heldWrite(events, "c");
    const doneA = lane.queue(1, async (sent) => {
      sent();
      await a.work();
    });
    void lane.queue(1, async (sent) => {
      sent();
      await b.work();
    });
    void lane.queue(1, c.work);
    await expect.poll(() => events).toEqual(["start a", "start b"]);
    a.release();
    await doneA;
    await expect.poll(() => events).toEqual(["start a", "start b", "end a", "start c"]);
    b.release();
    c.release();
    await lane.drain();
  });

  it("lets a reader wait until the rows queued and not yet written are few enough", async () => {
    const lane = createPullWriteLane();
    const events: string[] = [];
    const big = heldWrite(events, "big");
    const small = heldWrite(events, "small");
    void lane.queue(800, big.work);
    void lane.queue(300, small.work);
    let waited = false;
    const reader = lane.whenBacklogAtMost(500).then(() => {
      waited = true;
    });
    await expect(lane.whenBacklogAtMost(1100)).resolves.toBeUndefined();
    await expect.poll(() => events).toEqual(["start big"]);
    expect(waited).toBe(false);
    big.release();
    await reader;
    await expect.poll(() => events).toEqual(["start big", "end big", "start small"]);
    small.release();
    await lane.drain();
  });

  it("runs nothing more once a write finds the pull stopped, and says so at the drain", async () => {
    const lane = createPullWriteLane();
    let ranAfter = false;
    const stopping = lane.queue(5, async () => {
      throw new PullStoppedError();
    });
    const later = lane.queue(5, async () => {
      ranAfter = true;
    });
    await expect(stopping).rejects.toBeInstanceOf(PullStoppedError);
    await expect(later).rejects.toBeInstanceOf(PullStoppedError);
    expect(ranAfter).toBe(false);
    expect(lane.stopped).toBe(true);
    // A reader waiting for the writes is let go rather than left hanging.
    await expect(lane.whenBacklogAtMost(0)).resolves.toBeUndefined();
    await expect(lane.drain()).rejects.toBeInstanceOf(PullStoppedError);
  });
});
