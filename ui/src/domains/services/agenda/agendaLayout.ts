/** Geometry of the agenda's day grid: which hours it shows and where each appointment sits. */
import { dateKeyInZone, minutesOfDayInZone } from "../../../lib/time/zonedTime";
import type { ServiceAppointment } from "../servicesModel";

export const AGENDA_DEFAULT_HOURS = { startHour: 7, endHour: 21 } as const;
export const AGENDA_HOUR_HEIGHT_PX = 56;

const MINUTE_MS = 60_000;
const DAY_MINUTES = 24 * 60;

export interface HourRange {
  startHour: number;
  endHour: number;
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
  return appointments
    .filter((a) => a.status !== "cancelled" && dateKeyInZone(a.startsAt, zone) === dateKey)
    .map((a) => {
      const start = minutesOfDayInZone(a.startsAt, zone);
      return { id: a.id, start, end: start + Math.round((+a.endsAt - +a.startsAt) / MINUTE_MS) };
    });
}

export function agendaHourRange(appointments: readonly Placed[], zone: string, dateKey: string): HourRange {
  let { startHour, endHour } = AGENDA_DEFAULT_HOURS as HourRange;
  for (const a of onDay(appointments, zone, dateKey)) {
    startHour = Math.min(startHour, Math.floor(a.start / 60));
    endHour = Math.max(endHour, Math.min(24, Math.ceil(a.end / 60)));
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
  const to = Math.min(range.endHour * 60, DAY_MINUTES);
  const span = to - from;
  return placed.flatMap((p) => {
    const top = Math.max(p.start, from);
    const bottom = Math.min(p.end, to);
    if (bottom <= top) return [];
    return [{ id: p.id, topPct: ((top - from) / span) * 100, heightPct: ((bottom - top) / span) * 100, lane: p.lane, lanes: p.lanes }];
  });
}
