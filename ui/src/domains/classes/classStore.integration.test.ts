// The class store against the real SQL plugin: materialisation, series edits, bookings and attendance.
import { drizzle } from "drizzle-orm/sqlite-proxy";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { classInstanceId, getDatabase, initializeDatabase } from "../../lib/db";
import { runLocalDbStatement } from "../../lib/db/localDb";
import * as schema from "../../lib/db/schema";
import { dateKeyToLocalDate } from "./classDates";
import { AttendanceNotAppliedError, ClassFormError, type ClassTemplateInput } from "./classModel";
import { createClassStore } from "./classStore";
import type { ClassWriteDeps } from "./classWrites";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const WEDNESDAY = "2026-12-16";
const MONDAY = "2026-12-14";
const NEXT_MONDAY = "2026-12-21";

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async <T = Record<string, unknown>>(query: string, values: unknown[] = []) => (await getDatabase()).select<T>(query, values);

let clock = Date.parse("2026-12-16T10:00:00Z");

beforeEach(async () => {
  clock = Date.parse("2026-12-16T10:00:00Z");
  vi.spyOn(console, "error").mockImplementation(() => {});
  for (const table of ["gym_class_templates", "gym_class_instances", "gym_class_bookings"]) await sql(`DELETE FROM ${table}`);
});

afterEach(() => vi.restoreAllMocks());

type Answer = { data: unknown; error: unknown };

/** Answers the two attendance requests: the booking's lookup, then the status update. */
function attendanceBackend(lookup: Answer, update: Answer) {
  const calls: string[] = [];
  const builder = (answer: Answer, label: string) => {
    const chain: Record<string, unknown> = {};
    for (const method of ["select", "eq", "single"]) chain[method] = () => chain;
    chain.then = (resolve: (value: Answer) => unknown) => {
      calls.push(label);
      return Promise.resolve(answer).then(resolve);
    };
    return chain;
  };
  return {
    calls,
    backend: {
      from: () => ({
        select: () => builder(lookup, "lookup"),
        update: (body: unknown) => builder(update, `update ${JSON.stringify(body)}`),
      }),
    } as unknown as ClassWriteDeps["backend"],
  };
}

function setup(overrides: Partial<ClassWriteDeps> = {}) {
  const syncAfterWrite = vi.fn(async () => {});
  const store = createClassStore({
    now: () => clock,
    today: () => WEDNESDAY,
    role: () => "owner",
    syncAfterWrite,
    scheduleAfterUndoWindow: () => undefined,
    ...overrides,
  });
  return { store, syncAfterWrite };
}

const series = (patch: Partial<ClassTemplateInput> = {}): ClassTemplateInput => ({
  name: "Yoga",
  dayOfWeek: 0,
  startTime: "18:00",
  durationMin: 60,
  instructorName: "Ana",
  location: "Room 1",
  maxCapacity: 10,
  isActive: true,
  classType: "group",
  ...patch,
});

async function createSeries(store: ReturnType<typeof setup>["store"], days: number[]): Promise<string[]> {
  for (const day of days) await store.getState().createTemplate(GYM, series({ name: `Class ${day}`, dayOfWeek: day }));
  return store.getState().templates.map((template) => template.id);
}

/** A mirror whose first insert of a class waits until released, as a slow fill would. */
function heldClassInsert() {
  let reached!: () => void;
  let release!: () => void;
  const hasReached = new Promise<void>((resolve) => (reached = resolve));
  const released = new Promise<void>((resolve) => (release = resolve));
  let holding = true;
  const db = drizzle(
    async (query, params, method) => {
      if (holding && /^insert into "gym_class_instances"/i.test(query)) {
        holding = false;
        reached();
        await released;
      }
      return runLocalDbStatement(query, params, method);
    },
    { schema },
  );
  return { db, reached: hasReached, release };
}

async function insertBooking(id: string, instanceId: string, status: string, bookedAt = 1_700_000_000) {
  await sql(
    "INSERT INTO gym_class_bookings (id, instance_id, profile_id, status, booked_at, created_at, updated_at, pending_sync) VALUES (?, ?, 'member-1', ?, ?, ?, ?, 0)",
    [id, instanceId, status, bookedAt, bookedAt, bookedAt],
  );
}

describe("weekly materialisation", () => {
  it("fills the current week from Wednesday to Sunday, next week fully, and only loads last week", async () => {
    const { store, syncAfterWrite } = setup();
    await createSeries(store, [0, 1, 2, 4, 6]);
    syncAfterWrite.mockClear();

    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(WEDNESDAY));
    expect(store.getState().instancesByWeek[MONDAY].map((instance) => instance.date)).toEqual(["2026-12-16", "2026-12-18", "2026-12-20"]);
    expect(syncAfterWrite).toHaveBeenCalledTimes(1);

    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    expect(store.getState().instancesByWeek[NEXT_MONDAY]).toHaveLength(5);

    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate("2026-12-09"));
    expect(store.getState().instancesByWeek["2026-12-07"]).toEqual([]);

    const pending = await rows<{ n: number }>("SELECT COUNT(*) AS n FROM gym_class_instances WHERE pending_sync = 1");
    expect(pending[0].n).toBe(8);
  });

  it("never fills a series again in a week where it has any row, cancelled, tombstoned or moved away", async () => {
    const { store } = setup();
    const [monday, wednesday, friday] = await createSeries(store, [0, 2, 4]);
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await store.getState().cancelInstance(classInstanceId(monday, NEXT_MONDAY));
    await sql("UPDATE gym_class_instances SET deleted_at = 1 WHERE id = ?", [classInstanceId(wednesday, "2026-12-23")]);
    // Moved to the week after: its id stays the one of this week's date.
    await store.getState().updateInstance(classInstanceId(friday, "2026-12-25"), { date: "2027-01-01" });
    await sql("UPDATE gym_class_instances SET pending_sync = 0");
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate("2026-12-28"));

    const all = await rows<{ id: string; date: string; status: string; pending_sync: number }>(
      "SELECT id, date, status, pending_sync FROM gym_class_instances ORDER BY date, id",
    );
    expect(all.filter((row) => row.date < "2026-12-28")).toHaveLength(2);
    expect(all.find((row) => row.id === classInstanceId(monday, NEXT_MONDAY))?.status).toBe("cancelled");
    expect(all.find((row) => row.id === classInstanceId(friday, "2026-12-25"))).toMatchObject({ date: "2027-01-01", pending_sync: 0 });
    expect(store.getState().materializedTemplateIdsByWeek[NEXT_MONDAY]).toEqual(new Set([monday, wednesday]));
  });

  it("leaves a class whose id is already in the mirror as it is, in any week", async () => {
    const { store } = setup();
    const [friday] = await createSeries(store, [4]);
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    const id = classInstanceId(friday, "2026-12-25");
    await store.getState().updateInstance(id, { date: "2027-01-08", notes: "moved" });
    await sql("UPDATE gym_class_instances SET pending_sync = 0");
    // The week it left no longer holds a row of the series, so it asks for the same id again.
    await sql("DELETE FROM gym_class_instances WHERE id <> ?", [id]);
    await expect(store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY))).resolves.toBeUndefined();
    expect(await rows("SELECT date, notes, pending_sync FROM gym_class_instances")).toEqual([{ date: "2027-01-08", notes: "moved", pending_sync: 0 }]);
  });

  it("only loads for a practitioner, and a second overlapping call returns at once", async () => {
    const owner = setup();
    await createSeries(owner.store, [3]);
    const practitioner = setup({ role: () => "practitioner" });
    await practitioner.store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    expect(practitioner.store.getState().instancesByWeek[NEXT_MONDAY]).toEqual([]);

    const first = owner.store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    const second = owner.store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await second;
    expect(owner.store.getState().instancesByWeek[NEXT_MONDAY]).toBeUndefined();
    await first;
    expect(owner.store.getState().instancesByWeek[NEXT_MONDAY]).toHaveLength(1);
  });

  it("waits for a running materialisation when asked to, and then fills the series created meanwhile", async () => {
    const { store } = setup();
    await createSeries(store, [3]);
    const running = store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await store.getState().createTemplate(GYM, series({ name: "Late", dayOfWeek: 5 }));
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY), { waitForRunning: true });
    await running;
    expect(store.getState().instancesByWeek[NEXT_MONDAY].map((instance) => instance.name)).toEqual(["Class 3", "Late"]);
  });

  it.each([
    ["has no series", async () => {}],
    ["has only an ended series", async (store: ReturnType<typeof setup>["store"]) => {
      const [id] = await createSeries(store, [1]);
      await store.getState().cancelSeries(id, MONDAY);
    }],
    ["already holds a class of each series", async (store: ReturnType<typeof setup>["store"]) => {
      await createSeries(store, [1, 5]);
      await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    }],
  ])("adds nothing and starts no sync for a week whose gym %s", async (_label, arrange) => {
    const { store, syncAfterWrite } = setup();
    await arrange(store);
    const before = await rows("SELECT id, updated_at, pending_sync FROM gym_class_instances ORDER BY id");
    syncAfterWrite.mockClear();
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    expect(await rows("SELECT id, updated_at, pending_sync FROM gym_class_instances ORDER BY id")).toEqual(before);
    expect(store.getState().instancesByWeek[NEXT_MONDAY]).toHaveLength(before.length);
    expect(syncAfterWrite).not.toHaveBeenCalled();
  });

  it("fills the week's other series in the same pass when one moves between the read and the insert, and leaves an id already in the mirror", async () => {
    const { store } = setup();
    const [monday, wednesday, friday] = await createSeries(store, [0, 2, 4]);
    const moved = classInstanceId(friday, "2026-12-25");
    await sql(
      "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, status, notes, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, ?, 'Class 4', '2027-01-08', '18:00', 60, 'scheduled', 'moved', 1, 2, 0)",
      [moved, friday, GYM],
    );
    const slow = heldClassInsert();
    const filling = setup({ db: slow.db }).store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await slow.reached;
    await store.getState().updateTemplate(monday, { startTime: "07:00" });
    await store.getState().updateTemplate(wednesday, { dayOfWeek: 3 });
    slow.release();
    await filling;

    expect(await rows("SELECT id, date, start_time, notes, pending_sync FROM gym_class_instances ORDER BY date")).toEqual([
      { id: classInstanceId(monday, NEXT_MONDAY), date: NEXT_MONDAY, start_time: "07:00", notes: null, pending_sync: 1 },
      { id: classInstanceId(wednesday, "2026-12-24"), date: "2026-12-24", start_time: "18:00", notes: null, pending_sync: 1 },
      { id: moved, date: "2027-01-08", start_time: "18:00", notes: "moved", pending_sync: 0 },
    ]);
    // Each class made here keeps, as its base, the values it went in with.
    expect(
      await rows("SELECT row_id, json_extract(base, '$.start_time') AS start_time FROM sync_push_bases WHERE table_name = 'gym_class_instances' ORDER BY row_id"),
    ).toEqual(
      [
        { row_id: classInstanceId(monday, NEXT_MONDAY), start_time: "07:00" },
        { row_id: classInstanceId(wednesday, "2026-12-24"), start_time: "18:00" },
      ].sort((a, b) => (a.row_id < b.row_id ? -1 : 1)),
    );
  });

  it("counts only booked and attended bookings as seats", async () => {
    const { store } = setup();
    const [monday] = await createSeries(store, [0]);
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    const id = classInstanceId(monday, NEXT_MONDAY);
    for (const [n, status] of ["booked", "booked", "attended", "no_show", "cancelled"].entries()) await insertBooking(`b${n}`, id, status);
    await store.getState().loadInstancesForWeek(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    expect(store.getState().instancesByWeek[NEXT_MONDAY][0].bookedCount).toBe(3);
  });
});

describe("series edits", () => {
  it("reaches only the future scheduled classes still showing the old value", async () => {
    const { store } = setup();
    const [monday] = await createSeries(store, [0]);
    const thisMonday = classInstanceId(monday, MONDAY);
    // A past class of this week, then next week's and the week after's.
    await sql(
      "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, location, status, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, ?, 'Class 0', ?, '18:00:00', 60, 'Room 1', 'scheduled', 1, 1, 0)",
      [thisMonday, monday, GYM, MONDAY],
    );
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate("2026-12-28"));
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate("2027-01-04"));
    await store.getState().updateInstance(classInstanceId(monday, "2026-12-28"), { location: "Garden" });
    await store.getState().cancelInstance(classInstanceId(monday, "2027-01-04"));
    await sql("UPDATE gym_class_instances SET start_time = '18:00:00' WHERE id = ?", [classInstanceId(monday, NEXT_MONDAY)]);

    await store.getState().updateTemplate(monday, { startTime: "19:00", location: "Room 2", description: "Slow flow" });

    const after = await rows<{ date: string; start_time: string; location: string; status: string }>(
      "SELECT date, start_time, location, status FROM gym_class_instances ORDER BY date",
    );
    expect(after).toEqual([
      { date: MONDAY, start_time: "18:00:00", location: "Room 1", status: "scheduled" },
      { date: NEXT_MONDAY, start_time: "19:00", location: "Room 2", status: "scheduled" },
      { date: "2026-12-28", start_time: "19:00", location: "Garden", status: "scheduled" },
      { date: "2027-01-04", start_time: "18:00", location: "Room 1", status: "cancelled" },
    ]);
    expect(store.getState().instancesByWeek[NEXT_MONDAY][0].startTime).toBe("19:00");
    expect(store.getState().templates[0]).toMatchObject({ startTime: "19:00", description: "Slow flow" });
  });

  it.each([
    ["a new start time", { startTime: "19:30" }, [{ date: NEXT_MONDAY, start_time: "19:30", status: "scheduled" }]],
    ["a new weekday", { dayOfWeek: 2 }, [{ date: "2026-12-23", start_time: "18:00", status: "scheduled" }]],
    ["the series' end", "end", []],
  ] as const)("fills a week from the series as it stands when %s lands while the fill is under way", async (_label, edit, expected) => {
    const { store } = setup();
    const [monday] = await createSeries(store, [0]);
    const slow = heldClassInsert();
    const filling = setup({ db: slow.db }).store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    await slow.reached;
    if (edit === "end") await store.getState().cancelSeries(monday, NEXT_MONDAY);
    else await store.getState().updateTemplate(monday, edit);
    slow.release();
    await filling;
    expect(await rows("SELECT date, start_time, status FROM gym_class_instances")).toEqual(expected);
  });

  it("cancels the series from a day and ends it, leaving earlier classes", async () => {
    const { store } = setup();
    const [friday] = await createSeries(store, [4]);
    for (const week of [NEXT_MONDAY, "2026-12-28", "2027-01-04"]) await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(week));
    await store.getState().cancelSeries(friday, "2027-01-01");
    expect(await rows("SELECT date, status FROM gym_class_instances ORDER BY date")).toEqual([
      { date: "2026-12-25", status: "scheduled" },
      { date: "2027-01-01", status: "cancelled" },
      { date: "2027-01-08", status: "cancelled" },
    ]);
    expect(store.getState().templates[0].isActive).toBe(false);
  });

  it("deletes a series with an undo that restores its earlier pending flag, and refuses after the window", async () => {
    const { store } = setup();
    const [id] = await createSeries(store, [1]);
    await sql("UPDATE gym_class_templates SET pending_sync = 0");
    const handle = await store.getState().deleteTemplate(id);
    expect(store.getState().templates).toEqual([]);
    expect(await handle.undo()).toBe(true);
    expect(await rows("SELECT deleted_at, pending_sync FROM gym_class_templates")).toEqual([{ deleted_at: null, pending_sync: 0 }]);

    const late = await store.getState().deleteTemplate(id);
    clock += 60_000;
    expect(await late.undo()).toBe(false);
    expect(store.getState().templates).toEqual([]);
  });

  it("refuses values the server would refuse on every push, and writes nothing", async () => {
    const { store } = setup();
    const [id] = await createSeries(store, [1]);
    await sql("UPDATE gym_class_templates SET pending_sync = 0");
    await expect(store.getState().createTemplate(GYM, series({ durationMin: 0 }))).rejects.toMatchObject({ messageKey: "classes.template.invalidDuration" });
    await expect(store.getState().updateTemplate(id, { dayOfWeek: 7 })).rejects.toBeInstanceOf(ClassFormError);
    await expect(
      store.getState().createAdHocInstance(GYM, { name: "Open mat", date: "2026-02-30", startTime: "10:00", durationMin: 30, status: "scheduled" }),
    ).rejects.toBeInstanceOf(ClassFormError);
    expect(await rows("SELECT day_of_week, pending_sync FROM gym_class_templates")).toEqual([{ day_of_week: 1, pending_sync: 0 }]);
    expect(await rows("SELECT id FROM gym_class_instances")).toEqual([]);
  });

  it("refuses every write to a practitioner and writes nothing", async () => {
    const { store } = setup({ role: () => "practitioner" });
    await expect(store.getState().createTemplate(GYM, series())).rejects.toThrow("forbidden: gym class writes require owner/admin");
    await expect(store.getState().cancelInstance("x")).rejects.toThrow("forbidden");
    expect(await rows("SELECT id FROM gym_class_templates")).toEqual([]);
  });
});

describe("bookings and attendance", () => {
  async function bookedClass() {
    const { store } = setup();
    const [monday] = await createSeries(store, [0]);
    await store.getState().ensureWeekInstances(GYM, dateKeyToLocalDate(NEXT_MONDAY));
    const instanceId = classInstanceId(monday, NEXT_MONDAY);
    await insertBooking("b1", instanceId, "booked");
    return instanceId;
  }

  it("writes a mark the backend applied into the mirror as synced, not pending", async () => {
    const instanceId = await bookedClass();
    const { backend, calls } = attendanceBackend({ data: { instance_id: instanceId }, error: null }, { data: [{ id: "b1" }], error: null });
    const { store } = setup({ backend });
    await store.getState().markAttendance("b1", "attended");
    expect(calls).toEqual(["lookup", 'update {"status":"attended"}']);
    expect(await rows("SELECT status, pending_sync, synced_at IS NOT NULL AS synced FROM gym_class_bookings")).toEqual([
      { status: "attended", pending_sync: 0, synced: 1 },
    ]);
    expect(store.getState().bookingsByInstance[instanceId].map((booking) => booking.status)).toEqual(["attended"]);
  });

  it.each([
    ["no row changed", { data: [], error: null }, AttendanceNotAppliedError],
    ["a refusal", { data: null, error: { code: "42501", message: "permission denied" } }, Object],
  ])("rejects a mark the backend did not apply (%s) and leaves the booking as it was", async (_label, update, kind) => {
    const instanceId = await bookedClass();
    const { backend } = attendanceBackend({ data: { instance_id: instanceId }, error: null }, update);
    const { store } = setup({ backend });
    await expect(store.getState().markAttendance("b1", "no_show")).rejects.toBeInstanceOf(kind);
    expect(await rows("SELECT status, synced_at FROM gym_class_bookings")).toEqual([{ status: "booked", synced_at: null }]);
    expect(store.getState().bookingsByInstance[instanceId]).toBeUndefined();
  });

  it("lists a member's latest classes of this gym by class date, not booking time", async () => {
    const { store } = setup();
    const instances: [string, string, string][] = [
      ["i1", GYM, "2026-12-01"],
      ["i2", GYM, "2026-12-20"],
      ["i3", GYM, "2026-12-10"],
      ["i4", "gym-2", "2026-12-31"],
      ["i5", GYM, "2026-12-30"],
    ];
    for (const [id, gym, date] of instances) {
      await sql(
        "INSERT INTO gym_class_instances (id, gym_id, name, date, start_time, duration_min, status, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, '09:00', 60, 'scheduled', 1, 1, ?)",
        [id, gym, id, date, id === "i5" ? 5 : null],
      );
    }
    for (const [n, [id]] of instances.entries()) await insertBooking(`b-${id}`, id, "booked", 1_700_000_000 - n * 1000);
    const list = await store.getState().listMemberBookings(GYM, "member-1", 2);
    expect(list.map((entry) => entry.instance.id)).toEqual(["i2", "i3"]);
  });
});
