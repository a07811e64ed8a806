// Free slots, seat counts, seat moves and the appointment status derived from its seats.
import { describe, expect, it } from "vitest";
import {
  appointmentStatusFromAttendees,
  attendeeActions,
  canAddAttendee,
  canCancelAppointment,
  isAllowedSeatMove,
  patientDisplayName,
  seatsLeft,
} from "./agendaRules";
import { freeSlots } from "./availability/freeSlots";
import { appointment, patient, seat } from "./snapshotFixture";

const MONDAY = "2026-12-14";
const at = (iso: string) => new Date(iso);
const window = (weekday: number, startTime: string, endTime: string) => ({ weekday, startTime, endTime });
const starts = (slots: { startsAt: Date }[]) => slots.map((s) => s.startsAt.toISOString().slice(11, 16));

describe("freeSlots", () => {
  const base = { dateKey: MONDAY, zone: "UTC", durationMin: 45, windows: [window(1, "09:00", "10:30")], timeOff: [], busy: [] };

  it("steps by the duration and stops before a slot would end after the window", () => {
    const slots = freeSlots(base);
    expect(starts(slots)).toEqual(["09:00", "09:45"]);
    expect(slots[1].endsAt.toISOString()).toBe("2026-12-14T10:30:00.000Z");
  });

  it.each([
    ["starting as the last slot ends", "2026-12-14T10:30:00Z", "2026-12-14T11:00:00Z", ["09:00", "09:45"]],
    ["ending as the first slot starts", "2026-12-14T08:00:00Z", "2026-12-14T09:00:00Z", ["09:00", "09:45"]],
    ["overlapping by a minute", "2026-12-14T09:44:00Z", "2026-12-14T09:46:00Z", []],
    ["covering the second slot", "2026-12-14T10:00:00Z", "2026-12-14T10:10:00Z", ["09:00"]],
  ])("a blocker %s", (_label, from, to, expected) => {
    const blocker = { startsAt: at(from), endsAt: at(to) };
    expect(starts(freeSlots({ ...base, timeOff: [blocker] }))).toEqual(expected);
    expect(starts(freeSlots({ ...base, busy: [blocker] }))).toEqual(expected);
  });

  it.each([0, -30, Number.NaN, Number.POSITIVE_INFINITY])("offers nothing for a duration of %s", (durationMin) => {
    expect(freeSlots({ ...base, durationMin })).toEqual([]);
  });

  it("uses only the windows of the day's weekday, earliest window first", () => {
    const windows = [window(1, "14:00", "15:00"), window(2, "09:00", "10:00"), window(1, "08:00", "09:00")];
    expect(starts(freeSlots({ ...base, durationMin: 60, windows }))).toEqual(["08:00", "14:00"]);
  });

  it("offers each instant once on the day Rome springs forward", () => {
    const slots = freeSlots({
      dateKey: "2026-03-29",
      zone: "Europe/Rome",
      durationMin: 30,
      windows: [window(0, "01:00", "04:00")],
      timeOff: [],
      busy: [],
    });
    expect(slots.map((s) => s.startsAt.toISOString())).toEqual([
      "2026-03-29T00:00:00.000Z",
      "2026-03-29T00:30:00.000Z",
      "2026-03-29T01:00:00.000Z",
      "2026-03-29T01:30:00.000Z",
    ]);
  });

  it("reads a window later on that day at the summer offset", () => {
    const slots = freeSlots({
      dateKey: "2026-03-29",
      zone: "Europe/Rome",
      durationMin: 30,
      windows: [window(0, "01:00", "02:00"), window(0, "09:00", "10:00")],
      timeOff: [],
      busy: [],
    });
    expect(starts(slots)).toEqual(["00:00", "00:30", "07:00", "07:30"]);
  });

  it.each([
    // Spring forward: the hour from 02:00 does not exist, so the window holds three real hours.
    ["Europe/Rome", "2027-03-28", 45, "01:00", "05:00", ["00:00", "00:45", "01:30", "02:15"]],
    ["America/New_York", "2027-03-14", 45, "01:00", "05:00", ["06:00", "06:45", "07:30", "08:15"]],
    ["America/New_York", "2026-03-08", 30, "01:00", "03:00", ["06:00", "06:30"]],
    // Fall back: 01:00-02:00 happens twice, and both hours are bookable time.
    ["America/New_York", "2026-11-01", 30, "01:00", "03:00", ["05:00", "05:30", "06:00", "06:30", "07:00", "07:30"]],
    ["Europe/Rome", "2027-10-31", 60, "01:00", "04:00", ["23:00", "00:00", "01:00", "02:00"]],
  ])("offers back-to-back slots of real time in %s on %s", (zone, dateKey, durationMin, from, to, expected) => {
    const windows = [window(new Date(`${dateKey}T12:00:00Z`).getUTCDay(), from, to)];
    const slots = freeSlots({ dateKey, zone, durationMin, windows, timeOff: [], busy: [] });
    expect(starts(slots)).toEqual(expected);
    for (const [i, slot] of slots.entries()) {
      expect(slot.endsAt.getTime() - slot.startsAt.getTime()).toBe(durationMin * 60_000);
      if (i > 0) expect(slot.startsAt.getTime()).toBeGreaterThanOrEqual(slots[i - 1].endsAt.getTime());
    }
  });
});

describe("seats of an appointment", () => {
  const group = { ...appointment("a1", "pr-1"), capacity: 2 };

  it.each([
    ["an empty group session", [], "pat-3", 2, true],
    ["a cancelled seat frees its place", [seat("s1", "a1", "pat-1", "cancelled"), seat("s2", "a1", "pat-2")], "pat-3", 1, true],
    ["no_show seats do not hold a place", [seat("s1", "a1", "pat-1", "no_show"), seat("s2", "a1", "pat-2")], "pat-3", 1, true],
    ["a full session", [seat("s1", "a1", "pat-1", "attended"), seat("s2", "a1", "pat-2")], "pat-3", 0, false],
    ["the patient already holds a seat", [seat("s1", "a1", "pat-1")], "pat-1", 1, false],
    ["the patient's seat was cancelled", [seat("s1", "a1", "pat-1", "cancelled")], "pat-1", 2, true],
  ])("%s", (_label, seats, patientId, left, canAdd) => {
    expect(seatsLeft(group, seats)).toBe(left);
    expect(canAddAttendee(group, seats, patientId)).toBe(canAdd);
  });

  it("never counts fewer than zero seats left, and adds nobody to a session that is not scheduled", () => {
    const over = [seat("s1", "a1", "p1"), seat("s2", "a1", "p2"), seat("s3", "a1", "p3")];
    expect(seatsLeft(group, over)).toBe(0);
    expect(canAddAttendee({ ...group, status: "completed" }, [], "p9")).toBe(false);
  });

  it.each([
    ["booked", "scheduled", ["attend", "no_show", "cancel"]],
    ["attended", "completed", ["undo"]],
    ["no_show", "no_show", ["undo"]],
    ["cancelled", "scheduled", []],
    ["booked", "cancelled", []],
  ])("a %s seat of a %s appointment offers %j", (status, appointmentStatus, actions) => {
    expect(attendeeActions({ status }, { status: appointmentStatus })).toEqual(actions);
  });

  it.each([
    ["booked", "attended", true],
    ["booked", "no_show", true],
    ["booked", "cancelled", true],
    ["attended", "booked", true],
    ["no_show", "booked", true],
    ["attended", "no_show", false],
    ["no_show", "attended", false],
    ["cancelled", "booked", false],
    ["attended", "cancelled", false],
  ])("a seat may move from %s to %s: %s", (from, to, allowed) => {
    expect(isAllowedSeatMove(from, to)).toBe(allowed);
  });

  it.each([
    [[], "scheduled"],
    [["booked", "attended"], "completed"],
    [["no_show", "attended"], "completed"],
    [["no_show", "cancelled"], "no_show"],
    [["no_show", "booked"], "scheduled"],
    [["cancelled"], "scheduled"],
  ])("seats %j make the appointment %s", (statuses, expected) => {
    expect(appointmentStatusFromAttendees(statuses.map((status) => ({ status })))).toBe(expected);
  });

  it.each([
    ["scheduled", ["booked", "cancelled"], true],
    ["scheduled", ["booked", "attended"], false],
    ["no_show", ["no_show"], false],
    ["cancelled", [], false],
  ])("a %s appointment with seats %j can be cancelled: %s", (status, statuses, expected) => {
    expect(canCancelAppointment({ status }, statuses.map((s) => ({ status: s })))).toBe(expected);
  });
});

describe("patientDisplayName", () => {
  const profiles = [
    { id: "pr-a", fullName: "  Ana Ruiz ", email: "ana@x.test" },
    { id: "pr-b", fullName: "   ", email: "bo@x.test" },
    { id: "pr-c", fullName: null, email: null },
  ];
  const external = (fullName: string) => ({ ...patient("p1", null), fullName });
  const member = (profileId: string) => ({ ...patient("p1", null), profileId, fullName: "ignored" });

  it.each([
    ["a member by the profile's trimmed name", member("pr-a"), "Ana Ruiz"],
    ["a member without a name by e-mail", member("pr-b"), "bo@x.test"],
    ["a member with neither", member("pr-c"), "—"],
    ["a member whose profile is missing", member("pr-z"), "—"],
    ["an external patient by the trimmed name", external(" Luis "), "Luis"],
    ["an external patient without a name", external("  "), "—"],
    ["a patient not in the snapshot", undefined, "—"],
  ])("names %s", (_label, who, expected) => {
    expect(patientDisplayName(who, profiles)).toBe(expected);
  });
});
