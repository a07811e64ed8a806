// What makes a weekly window or a time off valid, and how a typed gym-local date and time becomes an instant.
import { describe, expect, it } from "vitest";
import { gymLocalDateTimeToInstant, validateAvailabilityWindow, validateTimeOff } from "./availabilityRules";

const MONDAY_MORNING = { weekday: 1, startTime: "09:00", endTime: "13:00" };

describe("validateAvailabilityWindow", () => {
  it.each([
    ["a window touching another's end", { weekday: 1, startTime: "13:00", endTime: "15:00" }, {}],
    ["a window touching another's start", { weekday: 1, startTime: "07:00", endTime: "09:00" }, {}],
    [
      "a window overlapping another",
      { weekday: 1, startTime: "12:00", endTime: "14:00" },
      { endTime: "services.validation.windowOverlap" },
    ],
    [
      "a window inside another",
      { weekday: 1, startTime: "10:00", endTime: "11:00" },
      { endTime: "services.validation.windowOverlap" },
    ],
    ["the same hours on another day", { weekday: 2, startTime: "12:00", endTime: "14:00" }, {}],
    ["a Sunday window", { weekday: 0, startTime: "09:00", endTime: "10:00" }, {}],
    [
      "an end equal to the start",
      { weekday: 3, startTime: "09:00", endTime: "09:00" },
      { endTime: "services.validation.endAfterStart" },
    ],
    [
      "an end before the start, overlapping too",
      { weekday: 1, startTime: "12:00", endTime: "10:00" },
      { endTime: "services.validation.endAfterStart" },
    ],
    ["weekday 7", { weekday: 7, startTime: "09:00", endTime: "10:00" }, { weekday: "services.validation.weekdayRange" }],
    ["weekday 1.5", { weekday: 1.5, startTime: "09:00", endTime: "10:00" }, { weekday: "services.validation.weekdayRange" }],
    [
      "missing times beside a bad weekday",
      { weekday: -1, startTime: "", endTime: "" },
      {
        weekday: "services.validation.weekdayRange",
        startTime: "services.validation.timeRequired",
        endTime: "services.validation.timeRequired",
      },
    ],
    ["a missing end", { weekday: 2, startTime: "09:00", endTime: "" }, { endTime: "services.validation.timeRequired" }],
  ])("%s", (_case, input, expected) => {
    expect(validateAvailabilityWindow(input, [MONDAY_MORNING])).toEqual(expected);
  });
});

describe("validateTimeOff", () => {
  const at = (iso: string) => new Date(iso);
  const start = at("2026-12-20T10:00:00Z");
  const end = at("2026-12-20T12:00:00Z");

  it.each([
    ["a valid absence without a reason", { startsAt: start, endsAt: end, reason: null }, {}],
    ["a reason of 200 characters", { startsAt: start, endsAt: end, reason: "r".repeat(200) }, {}],
    ["a reason of 200 characters inside blanks", { startsAt: start, endsAt: end, reason: `  ${"r".repeat(200)}  ` }, {}],
    [
      "a reason of 201 characters",
      { startsAt: start, endsAt: end, reason: "r".repeat(201) },
      { reason: "services.validation.reasonTooLong" },
    ],
    [
      "an end equal to the start",
      { startsAt: start, endsAt: at("2026-12-20T10:00:00Z"), reason: null },
      { endsAt: "services.validation.endAfterStart" },
    ],
    [
      "missing instants",
      { startsAt: null, endsAt: null, reason: null },
      { startsAt: "services.validation.dateRequired", endsAt: "services.validation.dateRequired" },
    ],
    [
      "an invalid start",
      { startsAt: new Date(Number.NaN), endsAt: end, reason: null },
      { startsAt: "services.validation.dateRequired" },
    ],
  ])("%s", (_case, input, expected) => {
    expect(validateTimeOff(input)).toEqual(expected);
  });
});

describe("gymLocalDateTimeToInstant", () => {
  it.each([
    ["2026-10-05T09:00", "America/Argentina/Buenos_Aires", "2026-10-05T12:00:00.000Z"],
    ["2026-07-01T09:00", "Europe/Madrid", "2026-07-01T07:00:00.000Z"],
  ])("reads %s on the clock of %s", (text, zone, iso) => {
    expect(gymLocalDateTimeToInstant(text, zone)?.toISOString()).toBe(iso);
  });

  it.each(["", "2026-10-05", "2026-10-05T", "T09:00", "2026-10-05T9"])("gives no instant for %j", (text) => {
    expect(gymLocalDateTimeToInstant(text, "Europe/Rome")).toBeNull();
  });
});
