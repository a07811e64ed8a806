// Which start the booking inputs name, and when Book is enabled.
import { describe, expect, it } from "vitest";
import { bookingStart, canBook, readTypedTime } from "./bookingDraft";

const slot = { startsAt: new Date("2026-12-14T12:00:00Z"), endsAt: new Date("2026-12-14T12:45:00Z") };
const ROME = "Europe/Rome";

describe("bookingStart", () => {
  it.each([
    ["a chosen slot", "2026-12-14", "", slot, "2026-12-14T12:00:00.000Z"],
    ["a typed time over the slot, in the gym's zone", "2026-12-14", "09:15", slot, "2026-12-14T08:15:00.000Z"],
    ["nothing chosen", "2026-12-14", "", null, null],
    ["an emptied date with a typed time", "", "09:15", null, null],
    ["an emptied date with a slot still held", "", "", slot, null],
    ["an impossible date", "2026-02-30", "09:15", null, null],
    ["a half-typed time", "2026-12-14", "9:1", slot, null],
  ])("%s", (_label, dateKey, customTime, chosen, expected) => {
    expect(bookingStart({ dateKey, customTime, slot: chosen, zone: ROME })?.toISOString() ?? null).toBe(expected);
  });

  // Rome skips 02:00-03:00 on 2027-03-28 and repeats it on 2027-10-31.
  it.each<[string, string, number | null, string | null]>([
    ["a skipped time is not moved to another hour", "2027-03-28", null, null],
    ["a repeated time is not chosen without the user", "2027-10-31", null, null],
    ["a repeated time, the earlier picked", "2027-10-31", Date.parse("2027-10-31T00:30:00Z"), "2027-10-31T00:30:00.000Z"],
    ["a repeated time, the later picked", "2027-10-31", Date.parse("2027-10-31T01:30:00Z"), "2027-10-31T01:30:00.000Z"],
    ["a pick left from another day does not count", "2027-10-31", Date.parse("2027-03-28T00:30:00Z"), null],
  ])("%s", (_label, dateKey, repeatedPick, expected) => {
    expect(bookingStart({ dateKey, customTime: "02:30", slot, zone: ROME, repeatedPick })?.toISOString() ?? null).toBe(expected);
  });

  it("reads a typed time as skipped, repeated with both starts, or one start", () => {
    expect(readTypedTime("2027-03-28", "02:30", ROME)).toEqual({ kind: "skipped" });
    expect(readTypedTime("2027-10-31", "02:30", ROME)).toEqual({
      kind: "repeated",
      choices: [new Date("2027-10-31T00:30:00Z"), new Date("2027-10-31T01:30:00Z")],
    });
    expect(readTypedTime("2027-10-31", "09:00", ROME)).toEqual({ kind: "one", start: new Date("2027-10-31T08:00:00Z") });
    expect(readTypedTime("2027-10-31", "9:0", ROME)).toEqual({ kind: "none" });
  });
});

describe("canBook", () => {
  const ready = {
    serviceId: "svc",
    practitionerId: "pr",
    start: slot.startsAt,
    individual: true,
    patient: { kind: "existing" as const, patientId: "p" },
  };

  it.each([
    ["everything chosen", {}, true],
    ["an individual service without a patient", { patient: null }, false],
    ["a group service without a patient", { individual: false, patient: null }, true],
    ["no start", { start: null }, false],
    ["no practitioner", { practitionerId: null }, false],
    ["no service", { serviceId: null }, false],
  ])("%s: %s", (_label, change, expected) => {
    expect(canBook({ ...ready, ...change })).toBe(expected);
  });
});
