/** The bookable intervals of one practitioner on one day of the gym's calendar. */
import { timeToMinutes, weekdayOfDateKey, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";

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
  // Windows of one day may overlap; each start is offered once.
  const offered = new Set<number>();
  const slots: FreeSlot[] = [];
  for (const window of windows) {
    // Slots step through real time from the window's real start, so a clock change inside it neither skips nor repeats.
    const windowStart = zonedWallTimeToInstant(dateKey, window.startTime, zone).getTime();
    const windowEnd = zonedWallTimeToInstant(dateKey, window.endTime, zone).getTime();
    // Every slot lies inside its window, so only what meets the window can block one.
    const near = blockers.filter((b) => overlaps(b, windowStart, windowEnd));
    for (let start = windowStart; start + durationMs <= windowEnd; start += durationMs) {
      const end = start + durationMs;
      if (offered.has(start) || near.some((b) => overlaps(b, start, end))) continue;
      offered.add(start);
      slots.push({ startsAt: new Date(start), endsAt: new Date(end) });
    }
  }
  return slots;
}
