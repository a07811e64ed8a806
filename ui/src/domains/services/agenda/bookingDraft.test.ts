// Which start the booking inputs name, and when Book is enabled.
import { describe, expect, it } from "vitest";
import { bookingStart, canBook } from "./bookingDraft";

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
