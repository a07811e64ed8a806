/** Instants, calendar days and wall-clock times read in a gym's IANA zone. */

export const DEFAULT_GYM_TIMEZONE = "America/Argentina/Buenos_Aires";

const FALLBACK_ZONES = ["America/Argentina/Buenos_Aires", "Europe/Rome", "Europe/Madrid", "UTC"] as const;
const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;
// A known Sunday, so weekday n is this day plus n.
const REFERENCE_SUNDAY = Date.UTC(2026, 9, 4);

export interface ZonedParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

// The free-slot search converts once per candidate slot; formatters are costly to build.
const partsFormatters = new Map<string, Intl.DateTimeFormat>();

function partsFormatter(zone: string): Intl.DateTimeFormat {
  let formatter = partsFormatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
    });
    partsFormatters.set(zone, formatter);
  }
  return formatter;
}

export function zonedParts(instant: Date | number, zone: string): ZonedParts {
  const parts: Record<string, number> = {};
  for (const part of partsFormatter(zone).formatToParts(instant)) {
    if (part.type !== "literal") parts[part.type] = Number(part.value);
  }
  return {
    year: parts.year,
    month: parts.month,
    day: parts.day,
    hour: parts.hour === 24 ? 0 : parts.hour,
    minute: parts.minute,
  };
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

function millis(instant: Date | number): number {
  return typeof instant === "number" ? instant : instant.getTime();
}

export function isValidTimeZone(zone: string | null | undefined): boolean {
  if (!zone) return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

function supportedZones(): string[] {
  try {
    const list = (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.("timeZone");
    return list && list.length > 0 ? [...list] : [...FALLBACK_ZONES];
  } catch {
    return [...FALLBACK_ZONES];
  }
}

export function timeZoneOptions(current: string | null | undefined): string[] {
  const zones = supportedZones();
  if (current && !zones.includes(current)) zones.unshift(current);
  return zones;
}

export function dateKeyInZone(instant: Date | number, zone: string): string {
  const p = zonedParts(instant, zone);
  return `${p.year}-${pad2(p.month)}-${pad2(p.day)}`;
}

export function minutesOfDayInZone(instant: Date | number, zone: string): number {
  const p = zonedParts(instant, zone);
  return p.hour * 60 + p.minute;
}

export function zoneOffsetMs(instant: Date | number, zone: string): number {
  const ms = millis(instant);
  const p = zonedParts(ms, zone);
  const asUtc = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute);
  return asUtc - Math.floor(ms / MINUTE_MS) * MINUTE_MS;
}

function parseDateKey(dateKey: string): [number, number, number] {
  const [y, m, d] = dateKey.split("-").map(Number);
  return [y, m, d];
}

function utcMidnight(dateKey: string): number {
  const [y, m, d] = parseDateKey(dateKey);
  return Date.UTC(y, m - 1, d);
}

function dateKeyOfUtc(ms: number): string {
  const date = new Date(ms);
  return `${date.getUTCFullYear()}-${pad2(date.getUTCMonth() + 1)}-${pad2(date.getUTCDate())}`;
}

export function timeToMinutes(time: string): number {
  const [h, m] = time.split(":").map(Number);
  return h * 60 + m;
}

export function minutesToTime(minutes: number): string {
  return `${pad2(Math.floor(minutes / 60))}:${pad2(minutes % 60)}`;
}

/**
 * Two passes: the second takes the offset at the first estimate, so a day on which the zone
 * changes its offset still lands on the offset in force at the result.
 */
export function zonedWallTimeToInstant(dateKey: string, wallTime: string, zone: string): Date {
  const [y, mo, d] = parseDateKey(dateKey);
  const m = timeToMinutes(wallTime);
  const guess = Date.UTC(y, mo - 1, d, Math.floor(m / 60), m % 60);
  const t1 = guess - zoneOffsetMs(guess, zone);
  return new Date(guess - zoneOffsetMs(t1, zone));
}

export function shiftDateKey(dateKey: string, days: number): string {
  return dateKeyOfUtc(utcMidnight(dateKey) + days * DAY_MS);
}

export function weekdayOfDateKey(dateKey: string): number {
  return new Date(utcMidnight(dateKey)).getUTCDay();
}

export function mondayOfDateKey(dateKey: string): string {
  const weekday = weekdayOfDateKey(dateKey);
  return shiftDateKey(dateKey, weekday === 0 ? -6 : -(weekday - 1));
}

export function weekDateKeys(dateKey: string): string[] {
  return Array.from({ length: 7 }, (_, i) => shiftDateKey(dateKey, i));
}

const HOUR_MS = 3_600_000;
// Wider than any clock change, so the probes land on both sides of one.
const CHANGE_PROBE_MS = 3 * HOUR_MS;

/**
 * Every instant whose wall time in the zone is this one on this day: none in the hour a clock change
 * skips, two in the hour it repeats (earlier first), one otherwise.
 */
export function instantsOfWallTime(dateKey: string, wallTime: string, zone: string): Date[] {
  const [y, mo, d] = parseDateKey(dateKey);
  const m = timeToMinutes(wallTime);
  const asUtc = Date.UTC(y, mo - 1, d, Math.floor(m / 60), m % 60);
  // The wall time read as UTC is up to a day away from its instants: the offsets a day either side cover both.
  const offsets = new Set([-DAY_MS, 0, DAY_MS].map((probe) => zoneOffsetMs(asUtc + probe, zone)));
  const found = new Set<number>();
  for (const offset of offsets) {
    const candidate = asUtc - offset;
    if (zoneOffsetMs(candidate, zone) === offset) found.add(candidate);
  }
  return [...found].sort((a, b) => a - b).map((ms) => new Date(ms));
}

/** Whether the instant's wall time comes twice that day, as in the hour a clock change repeats. */
export function isRepeatedWallTime(instant: Date | number, zone: string): boolean {
  const ms = millis(instant);
  const offset = zoneOffsetMs(ms, zone);
  return [ms - CHANGE_PROBE_MS, ms + CHANGE_PROBE_MS].some((probe) => {
    const other = zoneOffsetMs(probe, zone);
    return other !== offset && zoneOffsetMs(ms + offset - other, zone) === other;
  });
}

function zoneOffsetName(instant: Date | number, zone: string, locale: string): string {
  const parts = new Intl.DateTimeFormat(locale, { timeZone: zone, timeZoneName: "shortOffset" }).formatToParts(instant);
  return parts.find((part) => part.type === "timeZoneName")?.value ?? "";
}

/** The time on a 24-hour clock; in an hour a clock change repeats, with the offset, so the two can be told apart. */
export function formatTimeInZone(instant: Date | number, zone: string, locale: string): string {
  const time = new Intl.DateTimeFormat(locale, { timeZone: zone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(instant);
  return isRepeatedWallTime(instant, zone) ? `${time} (${zoneOffsetName(instant, zone, locale)})` : time;
}

export function formatTimeRange(start: Date | number, end: Date | number, zone: string, locale: string): string {
  return `${formatTimeInZone(start, zone, locale)} – ${formatTimeInZone(end, zone, locale)}`;
}

export function formatDateKeyShort(dateKey: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC", weekday: "short", month: "short", day: "numeric" }).format(
    utcMidnight(dateKey),
  );
}

export function weekdayName(weekday: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC", weekday: "long" }).format(REFERENCE_SUNDAY + weekday * DAY_MS);
}

export function formatDateTimeInZone(instant: Date | number, zone: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, { timeZone: zone, dateStyle: "medium", timeStyle: "short", hourCycle: "h23" }).format(
    instant,
  );
}
