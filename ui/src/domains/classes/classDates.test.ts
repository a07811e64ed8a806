import { afterEach, describe, expect, it } from "vitest";
import type { ClassInstance } from "./classModel";
import {
  addDaysToDateKey,
  classDayOfDateKey,
  classInstanceEnd,
  dateKeyToLocalDate,
  isWeekOpen,
  upcomingClassInstances,
  weekStartMonday,
} from "./classDates";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

const ZONES = ["UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Europe/Rome"];

describe("week arithmetic on device-local days", () => {
  it.each(ZONES)("puts every day of a week on its Monday, Sunday included, in %s", (timeZone) => {
    process.env.TZ = timeZone;
    expect(weekStartMonday(new Date(2026, 11, 14, 0, 0))).toBe("2026-12-14");
    expect(weekStartMonday(new Date(2026, 11, 16, 23, 59))).toBe("2026-12-14");
    expect(weekStartMonday(new Date(2026, 11, 20, 23, 59))).toBe("2026-12-14");
    expect(weekStartMonday(new Date(2026, 11, 21, 0, 0))).toBe("2026-12-21");
    expect(weekStartMonday(new Date(2027, 0, 3, 12))).toBe("2026-12-28");
  });

  it.each(ZONES)("adds days to day keys across leap days and DST changes in %s", (timeZone) => {
    process.env.TZ = timeZone;
    expect(addDaysToDateKey("2024-02-28", 1)).toBe("2024-02-29");
    expect(addDaysToDateKey("2024-03-01", -1)).toBe("2024-02-29");
    expect(addDaysToDateKey("2026-03-28", 2)).toBe("2026-03-30");
    expect(addDaysToDateKey("2026-10-24", 7)).toBe("2026-10-31");
    expect(addDaysToDateKey("2026-12-28", 6)).toBe("2027-01-03");
  });

  it.each(ZONES)("turns a day key into that day's local midnight and back to its week in %s", (timeZone) => {
    process.env.TZ = timeZone;
    const date = dateKeyToLocalDate("2026-12-20");
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2026, 11, 20, 0]);
    expect(weekStartMonday(dateKeyToLocalDate("2026-12-21"))).toBe("2026-12-21");
  });

  it.each([
    ["2026-12-14", 0],
    ["2026-12-16", 2],
    ["2026-12-20", 6],
  ])("numbers %s as class day %i (0 = Monday)", (key, day) => {
    expect(classDayOfDateKey(key)).toBe(day);
  });

  it.each([
    ["2026-12-14", "2026-12-20", true],
    ["2026-12-14", "2026-12-21", false],
    ["2026-12-21", "2026-12-16", true],
  ])("week of %s with today %s is open: %s", (week, today, open) => {
    expect(isWeekOpen(week, today)).toBe(open);
  });
});

function instance(patch: Partial<ClassInstance>): ClassInstance {
  return {
    id: "i",
    templateId: null,
    gymId: "g",
    name: "Yoga",
    date: "2026-12-16",
    startTime: "18:00",
    durationMin: 60,
    instructorId: null,
    instructorName: null,
    location: null,
    maxCapacity: null,
    status: "scheduled",
    notes: null,
    createdAt: "",
    updatedAt: "",
    ...patch,
  };
}

describe("upcoming classes", () => {
  it("ends a class at its local start plus its duration, and gives none for a damaged time", () => {
    expect(classInstanceEnd(instance({ startTime: "18:00:00", durationMin: 90 }))?.getTime()).toBe(new Date(2026, 11, 16, 19, 30).getTime());
    expect(classInstanceEnd(instance({ startTime: "soon" }))).toBeNull();
    expect(classInstanceEnd(instance({ date: "" }))).toBeNull();
  });

  it("keeps a class that is under way, drops ended, cancelled and completed ones, and orders by date and time", () => {
    const now = new Date(2026, 11, 16, 18, 10);
    const list = [
      instance({ id: "tomorrow", date: "2026-12-17", startTime: "07:00" }),
      instance({ id: "started", startTime: "18:00" }),
      instance({ id: "ended", startTime: "08:00" }),
      instance({ id: "completed", startTime: "20:00", status: "completed" }),
      instance({ id: "cancelled", startTime: "20:00", status: "cancelled" }),
      instance({ id: "later", startTime: "19:00" }),
    ];
    expect(upcomingClassInstances(list, now).map((item) => item.id)).toEqual(["started", "later", "tomorrow"]);
  });
});
