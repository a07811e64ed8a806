// Chunks of server rows gathered into full statements and written through the pull's write lane into the real mirror.
import { beforeAll, beforeEach, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import type { InvokeTransport } from "../../native/invoke";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { PullStoppedError } from "./pullGeneration";
import { bufferPulledRows } from "./pulledRowBuffer";
import type { RowWriter, ServerRecord } from "./rowWriter";
import { classBookingWriter } from "./pullTables";
import { createPullWriteLane } from "./pullWriteLane";

const fixture = useFreshLocalDatabase();

// Two rows a statement, so that a few rows show how statements are cut.
const writer: RowWriter = { ...classBookingWriter, rowsPerStatement: 2 };

const booking = (n: number): ServerRecord => ({
  id: `b-${n}`,
  instance_id: "i-1",
  profile_id: "m-1",
  status: "booked",
  booked_at: "2026-03-01T09:00:00Z",
  created_at: "2026-03-01T09:00:00Z",
  updated_at: "2026-03-01T09:00:00Z",
});
const bookings = (...ns: number[]) => ns.map(booking);

/** What happened to the booking statements, in order; each statement's answer is held until released. */
let events: string[] = [];
let release: (() => void)[] = [];

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  await (await getDatabase()).execute("DELETE FROM gym_class_bookings");
  events = [];
  release = [];
  fixture.route(
    (driver): InvokeTransport => ({
      invoke(command, args) {
        const query = String(args.query ?? "");
        if (command !== "plugin:sql|execute" || !query.startsWith('INSERT INTO "gym_class_bookings"')) {
          return driver.invoke(command, args);
        }
        const ids = (args.values as unknown[]).filter((v) => typeof v === "string" && v.startsWith("b-")).join(",");
        events.push(`sent ${ids}`);
        return driver.invoke(command, args).then(
          (answer) =>
            new Promise((resolve) => {
              release.push(() => {
                events.push(`answered ${ids}`);
                resolve(answer);
              });
            }),
        );
      },
    }),
  );
});

const stored = async () =>
  (await (await getDatabase()).select<{ id: string }>("SELECT id FROM gym_class_bookings ORDER BY id")).map((r) => r.id);

/** Answers every held statement, including those sent meanwhile, until `done` settles. */
async function answerUntil<T>(done: Promise<T>): Promise<T> {
  let settled = false;
  const settle = () => {
    settled = true;
  };
  done.then(settle, settle);
  while (!settled) {
    await expect.poll(() => settled || release.length > 0).toBe(true);
    release.shift()?.();
  }
  return done;
}

const options = (isCurrent: () => boolean = () => true) => ({ isCurrent, nowSeconds: 1_767_225_600 });
const failures: unknown[] = [];
const onFailure = (error: unknown) => failures.push(error);

it("writes full statements in the order the rows came, two on their way at most, and takes the next rows meanwhile", async () => {
  const lane = createPullWriteLane();
  const buffer = bufferPulledRows(writer, options(), lane, onFailure);
  // Taking the rows does not wait for the statements on their way.
  await buffer.add(bookings(1, 2, 3));
  await buffer.add(bookings(4, 5));
  buffer.flush();
  // The host has the second statement in hand while it writes the first; the third waits.
  await expect.poll(() => events).toEqual(["sent b-1,b-2", "sent b-3,b-4"]);
  await answerUntil(lane.drain());
  expect(events.filter((e) => e.startsWith("sent"))).toEqual(["sent b-1,b-2", "sent b-3,b-4", "sent b-5"]);
  expect(events.indexOf("sent b-5")).toBeGreaterThan(events.indexOf("answered b-1,b-2"));
  expect(await stored()).toEqual(["b-1", "b-2", "b-3", "b-4", "b-5"]);
  expect(failures).toEqual([]);
});

it("takes no more rows while the lane holds more than the reads may get ahead by", async () => {
  const lane = createPullWriteLane();
  const buffer = bufferPulledRows(writer, options(), lane, onFailure, 2);
  await buffer.add(bookings(1, 2, 3));
  // Two rows queued, and two more behind them: the next statement waits for the first to land.
  await buffer.add(bookings(4, 5));
  let taken = false;
  const adding = buffer.add(bookings(6)).then(() => {
    taken = true;
  });
  await expect.poll(() => events).toEqual(["sent b-1,b-2", "sent b-3,b-4"]);
  await expect.poll(() => release.length).toBe(2);
  expect(taken).toBe(false);
  release.shift()!();
  await adding;
  expect(events.slice(0, 3)).toEqual(["sent b-1,b-2", "sent b-3,b-4", "answered b-1,b-2"]);
  await answerUntil(lane.drain());
  expect(await stored()).toEqual(["b-1", "b-2", "b-3", "b-4", "b-5", "b-6"]);
});

it("lets the statements on their way land, then ends a stopped pull without writing more", async () => {
  let current = true;
  const lane = createPullWriteLane();
  const buffer = bufferPulledRows(writer, options(() => current), lane, onFailure);
  await buffer.add(bookings(1, 2, 3, 4, 5, 6));
  await expect.poll(() => events).toEqual(["sent b-1,b-2", "sent b-3,b-4"]);
  current = false;
  await expect(buffer.add(bookings(7))).rejects.toBeInstanceOf(PullStoppedError);
  // b-5 and b-6 were queued before the stop; their turn comes after it and finds the pull stopped.
  await expect(answerUntil(lane.drain())).rejects.toBeInstanceOf(PullStoppedError);
  expect(events).toEqual(["sent b-1,b-2", "sent b-3,b-4", "answered b-1,b-2", "answered b-3,b-4"]);
  expect(await stored()).toEqual(["b-1", "b-2", "b-3", "b-4"]);
  expect(failures).toEqual([]);
});
