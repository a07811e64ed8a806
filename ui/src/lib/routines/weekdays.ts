// Weekdays of routine days count 0 = Sunday to 6 = Saturday; the older "day-N" names count from Monday = 0.

export const ROUTINE_WEEKDAY_KEYS = [
  "sunday",
  "monday",
  "tuesday",
  "wednesday",
  "thursday",
  "friday",
  "saturday",
] as const;

export type RoutineWeekdayKey = (typeof ROUTINE_WEEKDAY_KEYS)[number];

export const MONDAY_FIRST_WEEKDAYS: readonly number[] = [1, 2, 3, 4, 5, 6, 0];

/** Lower-case weekday names in English, Spanish and Italian, with and without accents. */
export const LOCALIZED_WEEKDAY_NUMBERS: ReadonlyMap<string, number> = new Map([
  ["sunday", 0],
  ["domingo", 0],
  ["domenica", 0],
  ["monday", 1],
  ["lunes", 1],
  ["lunedì", 1],
  ["lunedi", 1],
  ["tuesday", 2],
  ["martes", 2],
  ["martedì", 2],
  ["martedi", 2],
  ["wednesday", 3],
  ["miércoles", 3],
  ["miercoles", 3],
  ["mercoledì", 3],
  ["mercoledi", 3],
  ["thursday", 4],
  ["jueves", 4],
  ["giovedì", 4],
  ["giovedi", 4],
  ["friday", 5],
  ["viernes", 5],
  ["venerdì", 5],
  ["venerdi", 5],
  ["saturday", 6],
  ["sábado", 6],
  ["sabado", 6],
  ["sabato", 6],
]);

export interface StoredRoutineDay {
  dayName: string;
  weekday: number | null;
}

export interface RoutineDay {
  name: string | null;
  weekday: number | null;
}

const DAY_PLACEHOLDER = /^day-[0-6]$/;

export function isValidWeekday(weekday: unknown): weekday is number {
  return typeof weekday === "number" && Number.isInteger(weekday) && weekday >= 0 && weekday <= 6;
}

function englishWeekday(name: string): number | null {
  const index = (ROUTINE_WEEKDAY_KEYS as readonly string[]).indexOf(name);
  return index === -1 ? null : index;
}

function isWeekdayAlias(name: string): boolean {
  return DAY_PLACEHOLDER.test(name) || englishWeekday(name) !== null;
}

export function weekdayFromDayName(name: string, lenient = false): number | null {
  if (DAY_PLACEHOLDER.test(name)) return (Number(name.slice(4)) + 1) % 7;
  const english = englishWeekday(name);
  if (english !== null) return english;
  if (!lenient) return null;
  return LOCALIZED_WEEKDAY_NUMBERS.get(name.trim().toLowerCase()) ?? null;
}

export function parseRoutineDay(day: StoredRoutineDay): RoutineDay {
  let weekday: number | null;
  if (day.weekday !== null && day.weekday !== undefined) {
    weekday = isValidWeekday(day.weekday) ? day.weekday : null;
  } else {
    weekday = weekdayFromDayName(day.dayName);
  }
  const trimmed = day.dayName.trim();
  const name = trimmed === "" || isWeekdayAlias(trimmed) ? null : trimmed;
  return { name, weekday };
}

export function labelRoutineDay(
  day: StoredRoutineDay,
  weekdayLabel: (weekday: number) => string,
  fallback = "",
): string {
  const { name, weekday } = parseRoutineDay(day);
  if (weekday === null) return name ?? fallback;
  if (name === null || weekdayFromDayName(name, true) === weekday) return weekdayLabel(weekday);
  return `${name} · ${weekdayLabel(weekday)}`;
}

export function storedDayName(name: string, weekday: number | null): string {
  const trimmed = name.trim();
  if (trimmed !== "") return trimmed;
  if (isValidWeekday(weekday)) return `day-${(weekday + 6) % 7}`;
  return "";
}

/** Lets the builder show "day-3" or "monday" as an empty name field. */
export function blankWeekdayAlias(name: string): string {
  return isWeekdayAlias(name.trim()) ? "" : name;
}

export function isValidRoutineDay(day: RoutineDay): boolean {
  return (day.name ?? "").trim() !== "" || isValidWeekday(day.weekday);
}

export function nextDefaultWeekday(previous: number | null): number {
  return isValidWeekday(previous) ? (previous + 1) % 7 : 1;
}
