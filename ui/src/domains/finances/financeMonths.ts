/** Finance months are calendar months held as UTC midnights, whatever the device's zone. */
import { todayInTimeZone } from "../../lib/format";

const pad = (value: number, width: number) => String(value).padStart(width, "0");

/** Month indexes outside 0..11 roll into the neighbouring years. */
export function monthStartUtc(year: number, monthIndex: number): Date {
  return new Date(Date.UTC(year, monthIndex, 1));
}

export function addMonthsUtc(monthStart: Date, n: number): Date {
  return monthStartUtc(monthStart.getUTCFullYear(), monthStart.getUTCMonth() + n);
}

export function monthStartOf(date: Date): Date {
  return monthStartUtc(date.getUTCFullYear(), date.getUTCMonth());
}

/** The month of the gym's today: the month a new entry is dated in. */
export function gymMonthStart(timeZone: string | null | undefined, nowMs: number = Date.now()): Date {
  const [year, month] = todayInTimeZone(timeZone, nowMs).split("-").map(Number);
  return monthStartUtc(year, month - 1);
}

function utcDayKey(date: Date): string {
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1, 2)}-${pad(date.getUTCDate(), 2)}`;
}

/** "YYYY-MM" of the date's UTC month. */
export function utcMonthKey(date: Date): string {
  return utcDayKey(date).slice(0, 7);
}

export function monthDateRange(date: Date): { startIso: string; endIso: string } {
  const year = date.getUTCFullYear();
  const month = date.getUTCMonth();
  return {
    startIso: utcDayKey(monthStartUtc(year, month)),
    // Day 0 of the next month is the last day of this one.
    endIso: utcDayKey(new Date(Date.UTC(year, month + 1, 0))),
  };
}
