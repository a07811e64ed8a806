import { afterEach, describe, expect, it } from "vitest";
import { formatDirectedTotal, formatEntryDay, formatMonthTitle } from "./financeFormat";
import { monthStartUtc } from "./financeMonths";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe("formatEntryDay", () => {
  it.each(["America/Los_Angeles", "Pacific/Kiritimati", "UTC"])("shows the stored day itself in %s", (timeZone) => {
    process.env.TZ = timeZone;
    expect(formatEntryDay("2026-03-01")).toBe(new Intl.DateTimeFormat(undefined, { timeZone: "UTC" }).format(Date.UTC(2026, 2, 1)));
    expect(formatEntryDay("2026-03-01")).toMatch(/\b1\b/);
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
