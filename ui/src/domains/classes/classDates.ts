/** Device-local weeks and day keys of the class timetable, and which classes are still upcoming. */
import type { ClassInstance } from "./classModel";

const DAY_MS = 86_400_000;

function pad(value: number, width = 2): string {
  return String(value).padStart(width, "0");
}

function keyParts(key: string): [number, number, number] {
  const [year, month, day] = key.slice(0, 10).split("-").map(Number);
  return [year, month, day];
}

function utcMidnight(key: string): number {
  const [year, month, day] = keyParts(key);
  return Date.UTC(year, month - 1, day);
}

function utcKey(ms: number): string {
  const date = new Date(ms);
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

export function localKey(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Day key of the Monday of the date's device-local week (a Sunday belongs to the week before). */
export function weekStartMonday(date: Date): string {
  const weekday = date.getDay();
  const offset = weekday === 0 ? -6 : 1 - weekday;
  const monday = new Date(date.getFullYear(), date.getMonth(), date.getDate() + offset);
  return localKey(monday);
}

export function addDaysToDateKey(key: string, days: number): string {
  return utcKey(utcMidnight(key) + days * DAY_MS);
}

export function dateKeyToLocalDate(key: string): Date {
  const [year, month, day] = keyParts(key);
  return new Date(year, month - 1, day);
}

/** 0 = Monday .. 6 = Sunday. */
export function classDayOfDateKey(key: string): number {
  return (new Date(utcMidnight(key)).getUTCDay() + 6) % 7;
}

export function isClassDayOfWeek(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 6;
}

/** A week is open while its Sunday is today or later. */
export function isWeekOpen(weekStartIso: string, todayIso: string): boolean {
  return addDaysToDateKey(weekStartIso, 6) >= todayIso;
}

/** The UTC-midnight instant of a day key, for formatting with timeZone "UTC" in any device zone. */
export function dateKeyUtcInstant(key: string): Date {
  return new Date(utcMidnight(key));
}

export function classInstanceEnd(instance: Pick<ClassInstance, "date" | "startTime" | "durationMin">): Date | null {
  const [year, month, day] = keyParts(String(instance.date ?? ""));
  const [hours, minutes] = String(instance.startTime ?? "").split(":").map(Number);
  if (![year, month, day, hours, minutes].every(Number.isFinite)) return null;
  const start = new Date(year, month - 1, day, hours, minutes);
  if (Number.isNaN(start.getTime())) return null;
  const duration = Number.isFinite(instance.durationMin) ? instance.durationMin : 0;
  return new Date(start.getTime() + duration * 60_000);
}

/** Classes not cancelled or completed that have not ended yet, in date and time order. */
export function upcomingClassInstances<T extends ClassInstance>(instances: readonly T[], now: Date | number): T[] {
  const nowMs = now instanceof Date ? now.getTime() : now;
  return instances
    .filter((instance) => {
      if (instance.status === "cancelled" || instance.status === "completed") return false;
      const end = classInstanceEnd(instance);
      return end !== null && end.getTime() > nowMs;
    })
    .sort((a, b) => {
      const left = `${a.date}${a.startTime}`;
      const right = `${b.date}${b.startTime}`;
      return left < right ? -1 : left > right ? 1 : 0;
    });
}
