import { afterEach, describe, expect, it } from "vitest";
import { formatDirectedTotal, formatEntryDay, formatMonthTitle } from "./financeFormat";
import { monthStartUtc } from "./financeMonths";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe("formatEntryDay", () => {
  it.each([
    ["America/Los_Angeles", "en-US", "3/1/2026"],
    ["Pacific/Kiritimati", "es-ES", "1/3/2026"],
    ["UTC", "it-IT", "01/03/2026"],
  ])("shows the stored day itself in %s, as %s writes it", (timeZone, locale, expected) => {
    process.env.TZ = timeZone;
    expect(formatEntryDay("2026-03-01", locale)).toBe(expected);
  });
});

describe("formatMonthTitle", () => {
  it.each([
    ["en-US", "March 2026"],
    ["es-ES", "Marzo de 2026"],
    ["it-IT", "Marzo 2026"],
  ])("names the UTC month in %s", (locale, expected) => {
    process.env.TZ = "America/Los_Angeles";
    expect(formatMonthTitle(monthStartUtc(2026, 2), locale)).toBe(expected);
  });
});

describe("formatDirectedTotal", () => {
  it.each([
    [0, "-", "€0.00"],
    [0.004, "+", "€0.00"],
    [12.5, "-", "-€12.50"],
    [0.3, "+", "+€0.30"],
  ] as const)("%s with %s reads %s: a zero total carries no mark", (amount, mark, text) => {
    expect(formatDirectedTotal(amount, mark, "EUR", "en-IE")).toBe(text);
  });
});
