import { describe, expect, it, vi } from "vitest";
import { ClassFormError, type ClassInstance, type ClassTemplate } from "./classModel";
import { instructorFromGuestName, instructorFromStaff, normalizeInstructor } from "./instructorRules";
import { classOccupancy } from "./classOccupancy";
import {
  createSeriesThenMaterialize,
  missingWeekInstances,
  needsSeriesScopePrompt,
  oneOffClassDate,
  propagateSeriesEdit,
  saveClassThenSeries,
  seriesCancellationIds,
} from "./seriesRules";

const MONDAY = "2026-12-14";

const yoga: ClassTemplate = {
  id: "yoga",
  gymId: "g",
  name: "Yoga",
  description: null,
  dayOfWeek: 0,
  startTime: "18:00",
  durationMin: 60,
  instructorId: null,
  instructorName: "Ana",
  location: "Room 1",
  maxCapacity: 12,
  isActive: true,
  classType: "group",
  createdAt: "",
  updatedAt: "",
};

function instanceOf(template: ClassTemplate, id: string, date: string, patch: Partial<ClassInstance> = {}): ClassInstance {
  return {
    id,
    templateId: template.id,
    gymId: template.gymId,
    name: template.name,
    date,
    startTime: template.startTime,
    durationMin: template.durationMin,
    instructorId: template.instructorId,
    instructorName: template.instructorName,
    location: template.location,
    maxCapacity: template.maxCapacity,
    status: "scheduled",
    notes: null,
    createdAt: "",
    updatedAt: "",
    ...patch,
  };
}

describe("missingWeekInstances", () => {
  const series = [
    { id: "mon", isActive: true, dayOfWeek: 0 },
    { id: "wed", isActive: true, dayOfWeek: 2 },
    { id: "sun", isActive: true, dayOfWeek: 6 },
    { id: "ended", isActive: false, dayOfWeek: 4 },
    { id: "broken", isActive: true, dayOfWeek: 7 },
    { id: "done", isActive: true, dayOfWeek: 3 },
  ];

  it.each([
    ["the current week on a Wednesday", MONDAY, "2026-12-16", ["wed:2026-12-16", "sun:2026-12-20"]],
    ["next week", "2026-12-21", "2026-12-16", ["mon:2026-12-21", "wed:2026-12-23", "sun:2026-12-27"]],
    ["last week", "2026-12-07", "2026-12-16", []],
  ])("fills %s from today on, skipping ended, damaged and already materialised series", (_label, week, today, expected) => {
    const missing = missingWeekInstances({ weekStartIso: week, todayIso: today, templates: series, materializedTemplateIds: new Set(["done"]) });
    expect(missing.map((entry) => `${entry.templateId}:${entry.dateIso}`)).toEqual(expected);
  });
});

describe("propagateSeriesEdit", () => {
  const today = "2026-12-15"; // a Tuesday

  it("carries a new name and time only to future scheduled classes still showing the old value", () => {
    const instances = [
      instanceOf(yoga, "past", "2026-12-14"),
      instanceOf(yoga, "seconds", "2026-12-21", { startTime: "18:00:00" }),
      instanceOf(yoga, "renamed", "2026-12-28", { name: "Yoga special" }),
      instanceOf(yoga, "moved-time", "2027-01-04", { startTime: "17:00" }),
      instanceOf(yoga, "cancelled", "2027-01-11", { status: "cancelled" }),
      instanceOf({ ...yoga, id: "other" }, "other-series", "2026-12-21"),
    ];
    const edits = propagateSeriesEdit({
      before: yoga,
      patch: { name: "Hatha", startTime: "19:00" },
      instances,
      todayIso: today,
      seatedInstanceIds: new Set(),
    });
    expect(edits).toEqual([
      { instanceId: "seconds", patch: { name: "Hatha", startTime: "19:00" } },
      { instanceId: "renamed", patch: { startTime: "19:00" } },
      { instanceId: "moved-time", patch: { name: "Hatha" } },
    ]);
  });

  it("treats a start time given with seconds as unchanged when its minutes match", () => {
    const edits = propagateSeriesEdit({
      before: yoga,
      patch: { startTime: "18:00:00" },
      instances: [instanceOf(yoga, "a", "2026-12-21")],
      todayIso: today,
      seatedInstanceIds: new Set(),
    });
    expect(edits).toEqual([]);
  });

  it.each([
    [
      "Monday to Wednesday",
      0,
      2,
      [
        instanceOf(yoga, "this-monday", "2026-12-14"),
        instanceOf(yoga, "free", "2026-12-21"),
        instanceOf(yoga, "seated", "2026-12-28"),
        instanceOf(yoga, "moved-alone", "2027-01-05"),
      ],
      [{ instanceId: "free", patch: { date: "2026-12-23" } }],
    ],
    [
      "Wednesday to Monday",
      2,
      0,
      [instanceOf({ ...yoga, dayOfWeek: 2 }, "this-wednesday", "2026-12-16"), instanceOf({ ...yoga, dayOfWeek: 2 }, "next", "2026-12-23")],
      [{ instanceId: "next", patch: { date: "2026-12-21" } }],
    ],
  ])("moves a series from %s, leaving seated, past, moved and would-be-past classes", (_label, from, to, instances, expected) => {
    const edits = propagateSeriesEdit({
      before: { ...yoga, dayOfWeek: from },
      patch: { dayOfWeek: to },
      instances,
      todayIso: today,
      seatedInstanceIds: new Set(["seated"]),
    });
    expect(edits).toEqual(expected);
  });

  it("replaces the old guest instructor by the new staff instructor, and keeps a class's own instructor", () => {
    const edits = propagateSeriesEdit({
      before: yoga,
      patch: { instructorId: "staff-1" },
      instances: [instanceOf(yoga, "guest", "2026-12-21"), instanceOf(yoga, "own", "2026-12-28", { instructorName: "Bea" })],
      todayIso: today,
      seatedInstanceIds: new Set(),
    });
    expect(edits).toEqual([{ instanceId: "guest", patch: { instructorId: "staff-1", instructorName: null } }]);
  });

  it("carries a capacity removed from the series (null) to classes with the old capacity", () => {
    const edits = propagateSeriesEdit({
      before: yoga,
      patch: { maxCapacity: null, location: "Room 1" },
      instances: [instanceOf(yoga, "a", "2026-12-21"), instanceOf(yoga, "b", "2026-12-28", { maxCapacity: 20 })],
      todayIso: today,
      seatedInstanceIds: new Set(),
    });
    expect(edits).toEqual([{ instanceId: "a", patch: { maxCapacity: null } }]);
  });
});

describe("series cancellation and one-off dates", () => {
  it("cancels only the series' scheduled classes from the given day", () => {
    const instances = [
      instanceOf(yoga, "before", "2026-12-14"),
      instanceOf(yoga, "from", "2026-12-21"),
      instanceOf(yoga, "done", "2026-12-28", { status: "completed" }),
      instanceOf(yoga, "later", "2027-01-04"),
      instanceOf({ ...yoga, id: "other" }, "other", "2027-01-04"),
    ];
    expect(seriesCancellationIds({ templateId: "yoga", fromIso: "2026-12-21", instances })).toEqual(["from", "later"]);
  });

  it.each([
    [MONDAY, 0, "2026-12-16", { ok: false, reason: "past" }],
    [MONDAY, 2, "2026-12-16", { ok: true, date: "2026-12-16" }],
    ["2026-12-21", 0, "2026-12-16", { ok: true, date: "2026-12-21" }],
    [MONDAY, 7, "2026-12-16", { ok: false, reason: "invalid_day" }],
    [MONDAY, 1.5, "2026-12-16", { ok: false, reason: "invalid_day" }],
  ])("a one-off class in the week of %s on day %s with today %s gives %o", (week, day, today, expected) => {
    expect(oneOffClassDate({ weekStartIso: week, dayOfWeek: day, todayIso: today })).toEqual(expected);
  });
});

describe("scope prompt", () => {
  const current = { instructorId: null, instructorName: "Ana", location: "Room 1" };
  it.each([
    [true, { ...current }, false],
    [true, { ...current, instructorName: " Ana " }, false],
    [true, { ...current, location: "Room 2" }, true],
    [true, { ...current, instructorId: "s1", instructorName: null }, true],
    [true, { ...current, location: "" }, true],
    [false, { ...current, location: "Room 2" }, false],
  ])("repeats=%s with %o asks: %s", (repeats, next, expected) => {
    expect(needsSeriesScopePrompt({ repeats, current, next })).toBe(expected);
  });
});

describe("instructor rules", () => {
  it.each([
    [{ instructorId: "s1", instructorName: "Ana" }, { instructorId: "s1", instructorName: null }],
    [{ instructorId: null, instructorName: "  Ana  " }, { instructorId: null, instructorName: "Ana" }],
    [{ instructorId: "", instructorName: "   " }, { instructorId: "", instructorName: null }],
    [{ instructorName: "x".repeat(120) }, { instructorId: null, instructorName: "x".repeat(100) }],
    [{ instructorName: "Ana" }, { instructorName: "Ana", instructorId: null }],
    [{}, {}],
  ])("normalizes %o to %o", (input, expected) => {
    expect(normalizeInstructor(input)).toEqual(expected);
  });

  it("clears the other kind of instructor when one is picked", () => {
    expect(instructorFromStaff("s1")).toEqual({ instructorId: "s1", instructorName: null });
    expect(instructorFromGuestName("")).toEqual({ instructorId: null, instructorName: null });
  });
});

describe("occupancy of a class card", () => {
  it.each([
    [4, 4, { booked: 4, capacity: 4, full: true }],
    [2, null, { booked: 2, capacity: null, full: false }],
    [2, 0, { booked: 2, capacity: null, full: false }],
    [3, 10, { booked: 3, capacity: 10, full: false }],
  ])("%i seated with capacity %s", (booked, capacity, expected) => {
    expect(classOccupancy(booked, capacity)).toEqual(expected);
  });
});

describe("two-step saves", () => {
  it("reports a series update that failed after the class was saved as a partial save", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const saved = vi.fn(async () => {});
    const failure = saveClassThenSeries({ saveClass: saved, updateSeries: async () => Promise.reject(new Error("offline")) });
    await expect(failure).rejects.toEqual(new ClassFormError("classes.schedule.partialSave"));
    expect(saved).toHaveBeenCalled();
    await expect(saveClassThenSeries({ saveClass: async () => Promise.reject(new Error("db")), updateSeries: saved })).rejects.toThrow("db");
  });

  it("tells whether the week was filled after the series was created", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(createSeriesThenMaterialize({ create: async () => {}, materialize: async () => {} })).resolves.toEqual({ materialized: true });
    await expect(
      createSeriesThenMaterialize({ create: async () => {}, materialize: async () => Promise.reject(new Error("x")) }),
    ).resolves.toEqual({ materialized: false });
    await expect(createSeriesThenMaterialize({ create: async () => Promise.reject(new Error("c")), materialize: async () => {} })).rejects.toThrow("c");
  });
});
