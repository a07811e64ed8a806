import { describe, expect, it } from "vitest";
import {
  formatCurrency,
  formatDateKey,
  formatElapsedSince,
  joinCurrencyAmounts,
  localDateKey,
  todayInTimeZone,
} from "./format";

// Intl puts narrow no-break spaces in some locales; compare with plain spaces.
const plain = (text: string | null) => text?.replace(/[\u00a0\u202f]/g, " ") ?? null;

describe("formatCurrency", () => {
  it.each([
    [1500, "USD", "en-US", "$1,500"],
    [1500.5, "USD", "en-US", "$1,500.50"],
    [1500.555, "USD", "en-US", "$1,500.56"],
    [1500, "EUR", "es-ES", "1500 €"],
    [15000.5, "EUR", "it-IT", "15.000,50 €"],
    [2500, "ARS", "es-ES", "2500 $"],
    [-20, "GBP", "en-US", "-£20"],
  ])("%d %s in %s is %s", (amount, code, locale, expected) => {
    expect(plain(formatCurrency(amount, code, locale))).toBe(expected);
  });

  it.each([
    ["an invalid code", 5, "US"],
    ["a lower-case nonsense code", 5, "12$"],
    ["not a number", Number.NaN, "USD"],
  ])("gives none for %s", (_name, amount, code) => {
    expect(formatCurrency(amount, code, "en-US")).toBeNull();
  });

  it("joins amounts, and gives the empty text when one cannot be formatted", () => {
    expect(plain(joinCurrencyAmounts([{ amount: 10, currency: "USD" }, { amount: 5.5, currency: "EUR" }], "en-US"))).toBe(
      "$10 + €5.50",
    );
    expect(joinCurrencyAmounts([{ amount: 10, currency: "USD" }, { amount: 1, currency: "??" }], "en-US")).toBe("");
  });
});

describe("formatDateKey", () => {
  it.each([
    ["en-US", "3/1/2024"],
    ["es-ES", "1/3/2024"],
    ["it-IT", "01/03/2024"],
  ])("shows 1 March 2024 in %s as %s whatever the device zone", (locale, expected) => {
    const deviceZone = process.env.TZ;
    try {
      for (const zone of ["Pacific/Honolulu", "America/Argentina/Buenos_Aires", "Pacific/Kiritimati"]) {
        process.env.TZ = zone;
        expect(formatDateKey("2024-03-01", locale)).toBe(expected);
      }
    } finally {
      if (deviceZone === undefined) delete process.env.TZ;
      else process.env.TZ = deviceZone;
    }
  });

  it("defaults to the Spanish form", () => {
    expect(formatDateKey("2024-12-31")).toBe("31/12/2024");
  });
});

describe("calendar days", () => {
  it("pads the local date key", () => {
    expect(localDateKey(new Date(2024, 0, 5, 23, 59))).toBe("2024-01-05");
  });

  it.each([
    ["America/Argentina/Buenos_Aires", Date.UTC(2024, 2, 1, 2, 0), "2024-02-29"],
    ["Europe/Rome", Date.UTC(2024, 1, 29, 23, 30), "2024-03-01"],
    ["Pacific/Kiritimati", Date.UTC(2024, 11, 31, 11, 0), "2025-01-01"],
  ])("gives the day in %s", (zone, instant, expected) => {
    expect(todayInTimeZone(zone, instant)).toBe(expected);
  });

  it.each([undefined, null, "", "Mars/Olympus_Mons"])("falls back to the device's day for zone %j", (zone) => {
    const instant = Date.UTC(2024, 5, 15, 12, 0);
    expect(todayInTimeZone(zone, instant)).toBe(localDateKey(instant));
  });
});

describe("formatElapsedSince", () => {
  const NOW = Date.UTC(2025, 0, 1);
  const daysAgo = (days: number) => NOW - days * 86_400_000;

  it.each([
    [400, "en-US", "1 year ago"],
    [400, "es-ES", "hace 1 año"],
    [400, "it-IT", "1 anno fa"],
    [95, "en-US", "3 months ago"],
    [95, "es-ES", "hace 3 meses"],
    [95, "it-IT", "3 mesi fa"],
    [15, "en-US", "2 weeks ago"],
    [1, "en-US", "1 day ago"],
    [0, "en-US", "0 days ago"],
    [0, "es-ES", "hace 0 días"],
    [-3, "it-IT", "0 giorni fa"],
  ])("%d days ago in %s reads %s", (days, locale, expected) => {
    expect(formatElapsedSince(daysAgo(days), locale, NOW)).toBe(expected);
  });
});
