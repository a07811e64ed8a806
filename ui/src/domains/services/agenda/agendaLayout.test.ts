// The day grid's hour range and the side-by-side lanes of overlapping appointments.
import { describe, expect, it } from "vitest";
import { formatTimeInZone } from "../../../lib/time/zonedTime";
import { agendaHourRange, hourRowStarts, layoutDayLanes } from "./agendaLayout";

const DAY = "2026-12-14";
const ZONE = "UTC";
const appt = (id: string, from: string, to: string, status = "scheduled") => ({
  id,
  startsAt: new Date(`${DAY}T${from}:00Z`),
  endsAt: new Date(from > to ? `2026-12-15T${to}:00Z` : `${DAY}T${to}:00Z`),
  status,
});

describe("agendaHourRange", () => {
  it.each([
    [[], { startHour: 7, endHour: 21 }],
    [[appt("a", "06:30", "07:15")], { startHour: 6, endHour: 21 }],
    [[appt("a", "20:30", "22:10")], { startHour: 7, endHour: 23 }],
    [[appt("a", "23:00", "01:30")], { startHour: 7, endHour: 24 }],
    [[appt("a", "05:00", "06:00", "cancelled")], { startHour: 7, endHour: 21 }],
  ])("appointments %j show hours %j", (appointments, expected) => {
    expect(agendaHourRange(appointments, ZONE, DAY)).toEqual(expected);
  });

  it("ignores appointments of another day in the zone", () => {
    // 02:00 UTC on the 14th is still the 13th in Buenos Aires.
    expect(agendaHourRange([appt("a", "02:00", "03:00")], "America/Argentina/Buenos_Aires", DAY)).toEqual({
      startHour: 7,
      endHour: 21,
    });
  });
});

describe("layoutDayLanes", () => {
  const range = { startHour: 7, endHour: 21 };

  it("puts two overlapping appointments side by side and a later one at full width", () => {
    const blocks = layoutDayLanes(
      [appt("b", "09:30", "10:30"), appt("a", "09:00", "10:00"), appt("c", "11:00", "12:00")],
      ZONE,
      DAY,
      range,
    );
    expect(blocks.map(({ id, lane, lanes }) => ({ id, lane, lanes }))).toEqual([
      { id: "a", lane: 0, lanes: 2 },
      { id: "b", lane: 1, lanes: 2 },
      { id: "c", lane: 0, lanes: 1 },
    ]);
    expect(blocks[0].topPct).toBeCloseTo((2 / 14) * 100);
    expect(blocks[0].heightPct).toBeCloseTo((1 / 14) * 100);
  });

  it("reuses a freed lane inside a cluster and counts the cluster's lanes for all its members", () => {
    const blocks = layoutDayLanes(
      [appt("a", "09:00", "11:00"), appt("b", "09:00", "09:30"), appt("c", "09:30", "10:00")],
      ZONE,
      DAY,
      range,
    );
    expect(blocks.map(({ id, lane, lanes }) => [id, lane, lanes])).toEqual([
      ["b", 0, 2],
      ["a", 1, 2],
      ["c", 0, 2],
    ]);
  });

  it("clips blocks to the shown hours and drops those wholly outside", () => {
    const blocks = layoutDayLanes([appt("early", "06:00", "07:30"), appt("gone", "05:00", "06:00")], ZONE, DAY, range);
    expect(blocks).toHaveLength(1);
    expect(blocks[0]).toMatchObject({ id: "early", topPct: 0 });
    expect(blocks[0].heightPct).toBeCloseTo((0.5 / 14) * 100);
  });
});

describe("clock-change days in Rome", () => {
  const ROME = "Europe/Rome";
  const at = (id: string, startIso: string, minutes: number) => ({
    id,
    startsAt: new Date(startIso),
    endsAt: new Date(Date.parse(startIso) + minutes * 60_000),
    status: "scheduled",
  });
  const rowLabels = (day: string) => {
    const range = agendaHourRange([], ROME, day);
    return hourRowStarts(day, ROME, { startHour: 0, endHour: range.endHour }).map((hour) => formatTimeInZone(hour, ROME, "it-IT"));
  };

  it("the fall-back day has the 02:00 row twice, told apart, and keeps 07:00 to 21:00 by the clock", () => {
    const labels = rowLabels("2027-10-31");
    expect(labels.slice(0, 5)).toEqual(["00:00", "01:00", "02:00 (GMT+2)", "02:00 (GMT+1)", "03:00"]);
    expect(labels.at(-1)).toBe("20:00");
    const range = agendaHourRange([], ROME, "2027-10-31");
    expect(formatTimeInZone(hourRowStarts("2027-10-31", ROME, range)[0], ROME, "it-IT")).toBe("07:00");
  });

  it("the spring-forward day has no 02:00 row", () => {
    expect(rowLabels("2027-03-28").slice(0, 4)).toEqual(["00:00", "01:00", "03:00", "04:00"]);
  });

  it("02:00 before and after the fall-back sit one above the other, an hour apart, not side by side", () => {
    const range = { startHour: 0, endHour: 25 };
    const blocks = layoutDayLanes(
      [at("summer", "2027-10-31T00:00:00Z", 60), at("winter", "2027-10-31T01:00:00Z", 60)],
      ROME,
      "2027-10-31",
      range,
    );
    const [summer, winter] = ["summer", "winter"].map((id) => blocks.find((b) => b.id === id)!);
    expect([summer.lanes, winter.lanes]).toEqual([1, 1]);
    expect(winter.topPct - summer.topPct).toBeCloseTo(100 / 25);
    expect(summer.topPct).toBeCloseTo((2 * 100) / 25);
  });
});
