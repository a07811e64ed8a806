import { describe, expect, it } from "vitest";
import { addMonthsUtc, gymMonthStart, monthDateRange, monthStartUtc } from "./financeMonths";

const iso = (date: Date) => date.toISOString();

describe("finance months", () => {
  it.each([
    [2026, 0, "2026-01-01T00:00:00.000Z"],
    [2025, 12, "2026-01-01T00:00:00.000Z"],
    [2026, -1, "2025-12-01T00:00:00.000Z"],
    [2026, 25, "2028-02-01T00:00:00.000Z"],
  ])("monthStartUtc(%i, %i) is %s", (year, month, expected) => {
    expect(iso(monthStartUtc(year, month))).toBe(expected);
  });

  it.each([
    [monthStartUtc(2026, 0), -1, "2025-12-01T00:00:00.000Z"],
    [monthStartUtc(2025, 11), 1, "2026-01-01T00:00:00.000Z"],
    [monthStartUtc(2026, 0), 14, "2027-03-01T00:00:00.000Z"],
  ])("addMonthsUtc(%s, %i) is %s", (start, n, expected) => {
    expect(iso(addMonthsUtc(start, n))).toBe(expected);
  });

  it.each([
    [new Date("2024-02-10T00:00:00Z"), "2024-02-01", "2024-02-29"],
    [new Date("2025-02-28T23:59:59Z"), "2025-02-01", "2025-02-28"],
    [new Date("2025-12-31T23:59:59Z"), "2025-12-01", "2025-12-31"],
    [new Date("2026-04-30T12:00:00Z"), "2026-04-01", "2026-04-30"],
  ])("monthDateRange(%s) is %s .. %s", (date, startIso, endIso) => {
    expect(monthDateRange(date)).toEqual({ startIso, endIso });
  });
});

describe("the gym's current month", () => {
  const lastEveningOfMarchInBuenosAires = Date.parse("2026-04-01T00:30:00Z");
  it.each([
    ["America/Argentina/Buenos_Aires", "2026-03-01T00:00:00.000Z"],
    ["Europe/Madrid", "2026-04-01T00:00:00.000Z"],
    ["Pacific/Honolulu", "2026-03-01T00:00:00.000Z"],
  ])("at 21:30 on 31 March in Buenos Aires is, in %s, %s", (zone, expected) => {
    expect(iso(gymMonthStart(zone, lastEveningOfMarchInBuenosAires))).toBe(expected);
  });
});
