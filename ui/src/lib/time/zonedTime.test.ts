import { describe, expect, it } from "vitest";
import {
  instantsOfWallTime,
  DEFAULT_GYM_TIMEZONE,
  dateKeyInZone,
  formatDateKeyShort,
  formatTimeInZone,
  formatTimeRange,
  isValidTimeZone,
  minutesOfDayInZone,
  minutesToTime,
  mondayOfDateKey,
  shiftDateKey,
  timeToMinutes,
  timeZoneOptions,
  weekDateKeys,
  weekdayName,
  weekdayOfDateKey,
  zoneOffsetMs,
  zonedWallTimeToInstant,
} from "./zonedTime";

const iso = (date: Date) => date.toISOString();
const HOUR = 3_600_000;

describe("zonedWallTimeToInstant", () => {
  // Where a wall time is skipped or repeated, the two passes land on the offset in force at the
  // first estimate: east of Greenwich that is the later side of the change, west of it the earlier.
  it.each([
    ["Buenos Aires, no daylight saving", "2026-10-05", "09:00", DEFAULT_GYM_TIMEZONE, "2026-10-05T12:00:00.000Z"],
    ["Rome, skipped 02:30 lands on 03:30 summer time", "2026-03-29", "02:30", "Europe/Rome", "2026-03-29T01:30:00.000Z"],
    ["Rome, 03:30 after the jump", "2026-03-29", "03:30", "Europe/Rome", "2026-03-29T01:30:00.000Z"],
    ["Rome, repeated 02:30 takes the later (standard) one", "2026-10-25", "02:30", "Europe/Rome", "2026-10-25T01:30:00.000Z"],
    ["Rome, 01:30 before the repeat is summer time", "2026-10-25", "01:30", "Europe/Rome", "2026-10-24T23:30:00.000Z"],
    ["New York, skipped 02:30 lands on 01:30 standard time", "2026-03-08", "02:30", "America/New_York", "2026-03-08T06:30:00.000Z"],
    ["New York, 03:30 after the jump", "2026-03-08", "03:30", "America/New_York", "2026-03-08T07:30:00.000Z"],
    ["New York, repeated 01:30 takes the earlier (daylight) one", "2026-11-01", "01:30", "America/New_York", "2026-11-01T05:30:00.000Z"],
    ["New York, 02:30 after the repeat is standard time", "2026-11-01", "02:30", "America/New_York", "2026-11-01T07:30:00.000Z"],
    ["Santiago, skipped midnight hour lands on the previous evening", "2026-09-06", "00:30", "America/Santiago", "2026-09-06T03:30:00.000Z"],
    ["Santiago, 01:30 after the jump", "2026-09-06", "01:30", "America/Santiago", "2026-09-06T04:30:00.000Z"],
    ["Santiago, repeated 23:30 takes the earlier (summer) one", "2026-04-04", "23:30", "America/Santiago", "2026-04-05T02:30:00.000Z"],
    ["Santiago, 00:30 after the repeat is winter time", "2026-04-05", "00:30", "America/Santiago", "2026-04-05T04:30:00.000Z"],
  ])("%s", (_label, day, time, zone, expected) => {
    expect(iso(zonedWallTimeToInstant(day, time, zone))).toBe(expected);
  });

  it("a skipped wall time west of Greenwich reads back an hour earlier, on the previous day in Santiago", () => {
    const newYork = zonedWallTimeToInstant("2026-03-08", "02:30", "America/New_York");
    expect(minutesToTime(minutesOfDayInZone(newYork, "America/New_York"))).toBe("01:30");
    const santiago = zonedWallTimeToInstant("2026-09-06", "00:30", "America/Santiago");
    expect(dateKeyInZone(santiago, "America/Santiago")).toBe("2026-09-05");
    expect(minutesToTime(minutesOfDayInZone(santiago, "America/Santiago"))).toBe("23:30");
  });

  const transitionDays: [string, string, string[]][] = [
    ["Europe/Rome", "2026-03-29", ["02:"]],
    ["Europe/Rome", "2026-10-25", []],
    ["America/New_York", "2026-03-08", ["02:"]],
    ["America/New_York", "2026-11-01", []],
    ["America/Santiago", "2026-09-06", ["00:"]],
    ["America/Santiago", "2026-04-04", []],
    ["America/Santiago", "2026-04-05", []],
  ];
  it.each(transitionDays)("every existing wall time of %s on %s reads back unchanged", (zone, day, skipped) => {
    const wrong: string[] = [];
    for (let m = 0; m < 1440; m += 15) {
      const time = minutesToTime(m);
      if (skipped.some((prefix) => time.startsWith(prefix))) continue;
      const instant = zonedWallTimeToInstant(day, time, zone);
      const back = `${dateKeyInZone(instant, zone)} ${minutesToTime(minutesOfDayInZone(instant, zone))}`;
      if (back !== `${day} ${time}`) wrong.push(`${time} -> ${back}`);
    }
    expect(wrong).toEqual([]);
  });
});

describe("zoned parts of an instant", () => {
  it.each([
    ["Rome in winter", "2026-01-15T12:00:00Z", "Europe/Rome", 1],
    ["Rome in summer", "2026-07-15T12:00:00Z", "Europe/Rome", 2],
    ["New York in winter", "2026-01-15T12:00:00Z", "America/New_York", -5],
    ["New York in summer", "2026-07-15T12:00:00Z", "America/New_York", -4],
    ["Santiago in January (summer)", "2026-01-15T12:00:00Z", "America/Santiago", -3],
    ["Santiago in July (winter)", "2026-07-15T12:00:00Z", "America/Santiago", -4],
    ["UTC", "2026-07-15T12:00:00Z", "UTC", 0],
  ])("offset of %s", (_label, at, zone, hours) => {
    expect(zoneOffsetMs(Date.parse(at), zone)).toBe(hours * HOUR);
  });

  it("the offset ignores seconds and milliseconds of the instant", () => {
    expect(zoneOffsetMs(Date.parse("2026-01-15T12:00:59.999Z"), "Europe/Rome")).toBe(HOUR);
  });

  it("the gym's day and minute come from its zone, not the device's", () => {
    const instant = Date.parse("2026-01-01T02:30:00Z");
    expect(dateKeyInZone(instant, "America/New_York")).toBe("2025-12-31");
    expect(minutesOfDayInZone(instant, "America/New_York")).toBe(21 * 60 + 30);
    expect(dateKeyInZone(instant, "Europe/Rome")).toBe("2026-01-01");
    expect(minutesOfDayInZone(Date.parse("2026-01-01T23:00:00Z"), "Europe/Rome")).toBe(0);
  });
});

describe("calendar arithmetic on date keys", () => {
  it.each([
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-01", -1, "2026-02-28"],
    ["2028-03-01", -1, "2028-02-29"],
    ["2026-03-28", 2, "2026-03-30"],
    ["2026-01-10", -40, "2025-12-01"],
  ])("shiftDateKey(%s, %i) = %s", (day, n, expected) => {
    expect(shiftDateKey(day, n)).toBe(expected);
  });

  it.each([
    ["2026-10-04", 0, "2026-09-28"],
    ["2026-10-05", 1, "2026-10-05"],
    ["2026-10-07", 3, "2026-10-05"],
    ["2026-10-10", 6, "2026-10-05"],
  ])("%s is weekday %i of the week starting %s", (day, weekday, monday) => {
    expect(weekdayOfDateKey(day)).toBe(weekday);
    expect(mondayOfDateKey(day)).toBe(monday);
  });

  it("a week holds the day and the six after it", () => {
    expect(weekDateKeys("2026-12-28")).toEqual([
      "2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02", "2027-01-03",
    ]);
  });

  it("wall times convert to minutes and back", () => {
    expect(timeToMinutes("09:05")).toBe(545);
    expect(timeToMinutes("00:00")).toBe(0);
    expect(minutesToTime(1439)).toBe("23:59");
    expect(minutesToTime(545)).toBe("09:05");
  });
});

describe("zone names", () => {
  it.each([
    ["Europe/Rome", true],
    ["America/Argentina/Buenos_Aires", true],
    ["UTC", true],
    ["Mars/Base", false],
    ["", false],
    [null, false],
    [undefined, false],
  ])("isValidTimeZone(%s) = %s", (zone, valid) => {
    expect(isValidTimeZone(zone)).toBe(valid);
  });

  it("an unknown current zone is put ahead of the platform list", () => {
    const platform = Intl.supportedValuesOf("timeZone");
    expect(timeZoneOptions("Mars/Base")).toEqual(["Mars/Base", ...platform]);
    expect(timeZoneOptions("Europe/Rome")).toEqual(platform);
  });

  it("without a platform list the fallback zones are offered", () => {
    const original = Intl.supportedValuesOf;
    (Intl as { supportedValuesOf?: unknown }).supportedValuesOf = undefined;
    try {
      expect(timeZoneOptions("Mars/Base")).toEqual(["Mars/Base", "America/Argentina/Buenos_Aires", "Europe/Rome", "Europe/Madrid", "UTC"]);
      expect(timeZoneOptions("UTC")).toEqual(["America/Argentina/Buenos_Aires", "Europe/Rome", "Europe/Madrid", "UTC"]);
    } finally {
      Intl.supportedValuesOf = original;
    }
  });
});

describe("display helpers", () => {
  it.each(["en-US", "es-ES", "it-IT"])("weekdayName counts from Sunday in %s", (locale) => {
    const sunday = new Intl.DateTimeFormat(locale, { weekday: "long", timeZone: "UTC" }).format(Date.UTC(2026, 9, 4));
    const saturday = new Intl.DateTimeFormat(locale, { weekday: "long", timeZone: "UTC" }).format(Date.UTC(2026, 9, 10));
    expect(weekdayName(0, locale)).toBe(sunday);
    expect(weekdayName(6, locale)).toBe(saturday);
  });

  it("times are shown on a 24-hour clock in the gym's zone", () => {
    const start = Date.parse("2026-07-15T16:05:00Z");
    const end = Date.parse("2026-07-15T17:00:00Z");
    expect(formatTimeInZone(start, "Europe/Rome", "en-US")).toBe("18:05");
    expect(formatTimeRange(start, end, "America/New_York", "en-US")).toBe("12:05 – 13:00");
  });

  it("a date key keeps its day whatever the device zone", () => {
    expect(formatDateKeyShort("2026-10-04", "en-US")).toBe("Sun, Oct 4");
  });
});

describe("clock-change days", () => {
  // Rome goes back from 03:00 CEST to 02:00 CET on 2027-10-31 and forward from 02:00 to 03:00 on 2027-03-28;
  // New York goes back from 02:00 EDT to 01:00 EST on 2027-11-07.
  it.each<[string, string, string, string, string[]]>([
    ["a repeated time in Rome", "Europe/Rome", "2027-10-31", "02:30", ["2027-10-31T00:30:00.000Z", "2027-10-31T01:30:00.000Z"]],
    ["a repeated time in New York", "America/New_York", "2027-11-07", "01:15", ["2027-11-07T05:15:00.000Z", "2027-11-07T06:15:00.000Z"]],
    ["a skipped time in Rome", "Europe/Rome", "2027-03-28", "02:30", []],
    ["the first time after the skip", "Europe/Rome", "2027-03-28", "03:00", ["2027-03-28T01:00:00.000Z"]],
    ["an ordinary time on a change day", "Europe/Rome", "2027-10-31", "09:00", ["2027-10-31T08:00:00.000Z"]],
    ["a time in a zone without changes", "UTC", "2027-10-31", "02:30", ["2027-10-31T02:30:00.000Z"]],
  ])("%s names every instant with that wall time", (_, zone, day, time, expected) => {
    expect(instantsOfWallTime(day, time, zone).map((instant) => instant.toISOString())).toEqual(expected);
  });

  it("tells the two 02:30 of a fall-back day apart by their offsets, and leaves every other time plain", () => {
    const [first, second] = instantsOfWallTime("2027-10-31", "02:30", "Europe/Rome");
    expect(formatTimeInZone(first, "Europe/Rome", "en-US")).toBe("02:30 (GMT+2)");
    expect(formatTimeInZone(second, "Europe/Rome", "en-US")).toBe("02:30 (GMT+1)");
    expect(formatTimeRange(Date.parse("2027-10-31T00:00:00Z"), Date.parse("2027-10-31T01:00:00Z"), "Europe/Rome", "it-IT")).toBe(
      "02:00 (GMT+2) – 02:00 (GMT+1)",
    );
    for (const iso of ["2027-10-30T23:59:00Z", "2027-10-31T02:00:00Z", "2027-03-28T01:00:00Z", "2027-03-28T00:59:00Z"]) {
      expect(formatTimeInZone(Date.parse(iso), "Europe/Rome", "en-US")).not.toContain("GMT");
    }
  });
});
