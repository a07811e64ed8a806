/** The bookable intervals of one practitioner on one day of the gym's calendar. */
import { minutesToTime, timeToMinutes, weekdayOfDateKey, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";

const MINUTE_MS = 60_000;

export interface FreeSlot {
  startsAt: Date;
  endsAt: Date;
}

interface Interval {
  startsAt: Date | number;
  endsAt: Date | number;
}

export interface FreeSlotsInput {
  dateKey: string;
  zone: string;
  durationMin: number;
  windows: readonly { weekday: number; startTime: string; endTime: string }[];
  timeOff: readonly Interval[];
  /** The practitioner's appointments that are not cancelled. */
  busy: readonly Interval[];
}

function overlaps(blocker: Interval, start: number, end: number): boolean {
  return +blocker.startsAt < end && +blocker.endsAt > start;
}

export function freeSlots(input: FreeSlotsInput): FreeSlot[] {
  const { dateKey, zone, durationMin } = input;
  if (!Number.isFinite(durationMin) || durationMin <= 0) return [];
  const weekday = weekdayOfDateKey(dateKey);
  const windows = input.windows
    .filter((w) => w.weekday === weekday)
    .sort((a, b) => timeToMinutes(a.startTime) - timeToMinutes(b.startTime));
  const blockers = [...input.timeOff, ...input.busy];
  const durationMs = durationMin * MINUTE_MS;
  // On the day the clocks spring forward two wall times name one instant; each start is offered once.
  const offered = new Set<number>();
  const slots: FreeSlot[] = [];
  for (const window of windows) {
    const firstMinute = timeToMinutes(window.startTime);
    const windowStart = zonedWallTimeToInstant(dateKey, window.startTime, zone).getTime();
    const windowEnd = zonedWallTimeToInstant(dateKey, window.endTime, zone).getTime();
    // Without a clock change inside the window, wall minutes and instants advance together.
    const steady = windowEnd - windowStart === (timeToMinutes(window.endTime) - firstMinute) * MINUTE_MS;
    for (let m = firstMinute; m < 24 * 60; m += durationMin) {
      const start = steady
        ? windowStart + (m - firstMinute) * MINUTE_MS
        : zonedWallTimeToInstant(dateKey, minutesToTime(m), zone).getTime();
      const end = start + durationMs;
      if (end > windowEnd) break;
      if (offered.has(start) || blockers.some((b) => overlaps(b, start, end))) continue;
      offered.add(start);
      slots.push({ startsAt: new Date(start), endsAt: new Date(end) });
    }
  }
  return slots;
}
