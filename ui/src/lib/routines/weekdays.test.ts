import { describe, expect, it } from "vitest";
import {
  blankWeekdayAlias,
  isValidRoutineDay,
  labelRoutineDay,
  LOCALIZED_WEEKDAY_NUMBERS,
  nextDefaultWeekday,
  parseRoutineDay,
  storedDayName,
  weekdayFromDayName,
} from "./weekdays";
import { routineDayTitle, weekdayLabel, type Translate } from "./routineDayLabel";

const ENGLISH: Record<string, string> = {
  "days.sunday": "Sunday",
  "days.monday": "Monday",
  "days.tuesday": "Tuesday",
  "days.wednesday": "Wednesday",
  "days.thursday": "Thursday",
  "days.friday": "Friday",
  "days.saturday": "Saturday",
};
const t: Translate = (key, options) =>
  key === "routines.builder.dayNumber" ? `Day ${String(options?.n)}` : (ENGLISH[key] ?? key);
const label = (weekday: number) => weekdayLabel(weekday, t);

describe("weekdayFromDayName", () => {
  it.each([
    ["day-0", false, 1],
    ["day-3", false, 4],
    ["day-6", false, 0],
    ["day-7", false, null],
    [" day-3", false, null],
    ["monday", false, 1],
    ["Monday", false, null],
    ["Monday", true, 1],
    [" Martes ", true, 2],
    ["miércoles", true, 3],
    ["LUNEDÌ", true, 1],
    ["lunes", false, null],
    ["Legs", true, null],
    ["constructor", true, null],
  ] as const)("%j (lenient %s) gives %s", (name, lenient, expected) => {
    expect(weekdayFromDayName(name, lenient)).toBe(expected);
  });

  it.each(["en-US", "es-ES", "it-IT"])("maps the %s weekday names, with and without accents, to their numbers", (locale) => {
    const format = new Intl.DateTimeFormat(locale, { weekday: "long", timeZone: "UTC" });
    // 2024-06-02 was a Sunday: day n after it has weekday number n.
    for (let weekday = 0; weekday < 7; weekday += 1) {
      const name = format.format(Date.UTC(2024, 5, 2 + weekday)).toLowerCase();
      const plain = name.normalize("NFD").replace(/[\u0300-\u036f]/g, "");
      expect([LOCALIZED_WEEKDAY_NUMBERS.get(name), LOCALIZED_WEEKDAY_NUMBERS.get(plain)], name).toEqual([weekday, weekday]);
    }
  });

  it("knows 28 localized names covering every weekday", () => {
    expect(LOCALIZED_WEEKDAY_NUMBERS.size).toBe(28);
    expect(new Set(LOCALIZED_WEEKDAY_NUMBERS.values())).toEqual(new Set([0, 1, 2, 3, 4, 5, 6]));
  });
});

describe("parseRoutineDay and labelRoutineDay", () => {
  it.each([
    { stored: { dayName: "day-3", weekday: null }, parsed: { name: null, weekday: 4 }, text: "Thursday" },
    { stored: { dayName: "Legs", weekday: 1 }, parsed: { name: "Legs", weekday: 1 }, text: "Legs · Monday" },
    { stored: { dayName: "Lunes", weekday: 1 }, parsed: { name: "Lunes", weekday: 1 }, text: "Monday" },
    { stored: { dayName: "lunes", weekday: 2 }, parsed: { name: "lunes", weekday: 2 }, text: "lunes · Tuesday" },
    { stored: { dayName: "Monday", weekday: null }, parsed: { name: "Monday", weekday: null }, text: "Monday" },
    { stored: { dayName: "  Push  ", weekday: 9 }, parsed: { name: "Push", weekday: null }, text: "Push" },
    { stored: { dayName: "", weekday: 9 }, parsed: { name: null, weekday: null }, text: "Day 3" },
    { stored: { dayName: "friday", weekday: 0 }, parsed: { name: null, weekday: 0 }, text: "Sunday" },
  ])("reads $stored.dayName / $stored.weekday as $text", ({ stored, parsed, text }) => {
    expect(parseRoutineDay(stored)).toEqual(parsed);
    expect(routineDayTitle(stored, t, 2)).toBe(text);
  });

  it("labels a day with neither name nor weekday with the fallback", () => {
    expect(labelRoutineDay({ dayName: "", weekday: null }, label)).toBe("");
    expect(labelRoutineDay({ dayName: "", weekday: null }, label, "Day 1")).toBe("Day 1");
  });
});

describe("storing and editing days", () => {
  it.each([
    ["", 0, "day-6"],
    ["", 1, "day-0"],
    ["", null, ""],
    ["  Legs ", 3, "Legs"],
    ["", 7, ""],
  ] as const)("storedDayName(%j, %s) is %j", (name, weekday, expected) => {
    expect(storedDayName(name, weekday)).toBe(expected);
  });

  it("round-trips a weekday without a name through its stored placeholder", () => {
    for (let weekday = 0; weekday <= 6; weekday++) {
      expect(parseRoutineDay({ dayName: storedDayName("", weekday), weekday: null })).toEqual({ name: null, weekday });
    }
  });

  it.each([
    ["day-3", ""],
    [" monday ", ""],
    ["Monday", "Monday"],
    ["Legs", "Legs"],
  ])("blankWeekdayAlias(%j) is %j", (name, expected) => {
    expect(blankWeekdayAlias(name)).toBe(expected);
  });

  it.each([
    [{ name: "", weekday: null }, false],
    [{ name: "  ", weekday: 7 }, false],
    [{ name: null, weekday: 0 }, true],
    [{ name: "Legs", weekday: null }, true],
  ])("isValidRoutineDay(%j) is %s", (day, expected) => {
    expect(isValidRoutineDay(day)).toBe(expected);
  });

  it.each([
    [6, 0],
    [2, 3],
    [null, 1],
    [9, 1],
  ])("nextDefaultWeekday(%s) is %s", (previous, expected) => {
    expect(nextDefaultWeekday(previous)).toBe(expected);
  });
});
