import { afterEach, describe, expect, it } from "vitest";
import { classWeekdayName, weekColumnDate } from "./weekHeadings";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe("week column headings", () => {
  it.each(["Pacific/Kiritimati", "Asia/Tokyo", "Europe/Rome", "UTC", "America/Los_Angeles", "Pacific/Pago_Pago"])(
    "show each column's own calendar day in %s",
    (timeZone) => {
      process.env.TZ = timeZone;
      expect([0, 2, 6].map((offset) => weekColumnDate("2026-12-28", offset, "en-US"))).toEqual(["Dec 28", "Dec 30", "Jan 3"]);
    },
  );

  it.each([
    ["en-US", 0, "Monday"],
    ["es-ES", 6, "domingo"],
    ["it-IT", 2, "mercoledì"],
  ])("names class day %s/%i as %s", (locale, day, name) => {
    process.env.TZ = "Pacific/Kiritimati";
    expect(classWeekdayName(day, locale)).toBe(name);
  });
});
