/**
 * Geometry of the agenda's day grid: which hours it shows and where each appointment sits. Hours count
 * real time from the day's midnight, so a clock-change day has the 23 or 25 hours it really has.
 */
import { dateKeyInZone, shiftDateKey, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";
import type { ServiceAppointment } from "../servicesModel";

export const AGENDA_DEFAULT_HOURS = { startHour: 7, endHour: 21 } as const;
export const AGENDA_HOUR_HEIGHT_PX = 56;

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;

/** Hours since the day's midnight in real time: hour 3 of a spring-forward day in Rome reads 04:00. */
export interface HourRange {
  startHour: number;
  endHour: number;
}

function dayStart(dateKey: string, zone: string): number {
  return +zonedWallTimeToInstant(dateKey, "00:00", zone);
}

/** How many real hours the day has in the zone. */
export function hoursInDay(dateKey: string, zone: string): number {
  return Math.round((dayStart(shiftDateKey(dateKey, 1), zone) - dayStart(dateKey, zone)) / HOUR_MS);
}

/** The instant each shown hour row starts at. */
export function hourRowStarts(dateKey: string, zone: string, range: HourRange): Date[] {
  const start = dayStart(dateKey, zone);
  return Array.from({ length: range.endHour - range.startHour }, (_, i) => new Date(start + (range.startHour + i) * HOUR_MS));
}

export interface DayLaneBlock {
  id: string;
  topPct: number;
  heightPct: number;
  lane: number;
  lanes: number;
}

type Placed = Pick<ServiceAppointment, "id" | "startsAt" | "endsAt" | "status">;

function onDay(appointments: readonly Placed[], zone: string, dateKey: string) {
  const midnight = dayStart(dateKey, zone);
  return appointments
    .filter((a) => a.status !== "cancelled" && dateKeyInZone(a.startsAt, zone) === dateKey)
    .map((a) => {
      const start = Math.round((+a.startsAt - midnight) / MINUTE_MS);
      return { id: a.id, start, end: start + Math.round((+a.endsAt - +a.startsAt) / MINUTE_MS) };
    });
}

/** The default hours are wall-clock hours; on a clock-change day they sit an hour earlier or later in real time. */
function realHourOf(dateKey: string, zone: string, wallHour: number): number {
  const at = +zonedWallTimeToInstant(dateKey, `${String(wallHour).padStart(2, "0")}:00`, zone);
  return Math.round((at - dayStart(dateKey, zone)) / HOUR_MS);
}

export function agendaHourRange(appointments: readonly Placed[], zone: string, dateKey: string): HourRange {
  const dayHours = hoursInDay(dateKey, zone);
  let startHour = realHourOf(dateKey, zone, AGENDA_DEFAULT_HOURS.startHour);
  let endHour = realHourOf(dateKey, zone, AGENDA_DEFAULT_HOURS.endHour);
  for (const a of onDay(appointments, zone, dateKey)) {
    startHour = Math.min(startHour, Math.floor(a.start / 60));
    endHour = Math.max(endHour, Math.min(dayHours, Math.ceil(a.end / 60)));
  }
  return { startHour, endHour };
}

export function layoutDayLanes(
  appointments: readonly Placed[],
  zone: string,
  dateKey: string,
  range: HourRange,
): DayLaneBlock[] {
  const items = onDay(appointments, zone, dateKey).sort((a, b) => a.start - b.start || a.end - b.end);
  const placed: { id: string; start: number; end: number; lane: number; lanes: number }[] = [];
  let cluster: typeof placed = [];
  let laneEnds: number[] = [];
  let clusterEnd = -Infinity;
  const close = () => {
    for (const member of cluster) member.lanes = laneEnds.length;
    cluster = [];
    laneEnds = [];
  };
  for (const item of items) {
    if (item.start >= clusterEnd) close();
    let lane = laneEnds.findIndex((end) => end <= item.start);
    if (lane === -1) {
      lane = laneEnds.length;
      laneEnds.push(item.end);
    } else {
      laneEnds[lane] = item.end;
    }
    clusterEnd = cluster.length === 0 ? item.end : Math.max(clusterEnd, item.end);
    const entry = { ...item, lane, lanes: 1 };
    cluster.push(entry);
    placed.push(entry);
  }
  close();

  const from = range.startHour * 60;
  const to = Math.min(range.endHour, hoursInDay(dateKey, zone)) * 60;
  const span = to - from;
  return placed.flatMap((p) => {
    const top = Math.max(p.start, from);
    const bottom = Math.min(p.end, to);
    if (bottom <= top) return [];
    return [{ id: p.id, topPct: ((top - from) / span) * 100, heightPct: ((bottom - top) / span) * 100, lane: p.lane, lanes: p.lanes }];
  });
}
