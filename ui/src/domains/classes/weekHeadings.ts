/** The texts of the week view's day columns and class times. */
import { addDaysToDateKey, dateKeyUtcInstant } from "./classDates";

/** Day and short month of column `offset` of a week; the same calendar day in every device zone. */
export function weekColumnDate(weekStartIso: string, offset: number, locale: string): string {
  const instant = dateKeyUtcInstant(addDaysToDateKey(weekStartIso, offset));
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC", day: "numeric", month: "short" }).format(instant);
}

/** Long weekday name of a class day (0 = Monday) in the locale. */
export function classWeekdayName(dayOfWeek: number, locale: string): string {
  // 2024-01-01 was a Monday.
  const instant = dateKeyUtcInstant(addDaysToDateKey("2024-01-01", dayOfWeek));
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC", weekday: "long" }).format(instant);
}

export function shortTime(time: string | null | undefined): string {
  return String(time ?? "").slice(0, 5);
}
