/** What the agenda screen shows for a view and day: its date range and its practitioner columns. */
import { mondayOfDateKey, shiftDateKey, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";
import type { AgendaItem } from "./agendaItems";

export type AgendaViewMode = "day" | "week";

export interface AgendaSpan {
  startKey: string;
  endKey: string;
  from: Date;
  to: Date;
}

export function agendaSpan(view: AgendaViewMode, dayKey: string, zone: string): AgendaSpan {
  const startKey = view === "day" ? dayKey : mondayOfDateKey(dayKey);
  const endKey = shiftDateKey(startKey, view === "day" ? 1 : 7);
  return {
    startKey,
    endKey,
    from: zonedWallTimeToInstant(startKey, "00:00", zone),
    to: zonedWallTimeToInstant(endKey, "00:00", zone),
  };
}

/** The filtered practitioner, the viewer alone for a practitioner, else everyone with items in first-item order. */
export function agendaColumns(input: {
  items: readonly AgendaItem[];
  isAdmin: boolean;
  userId: string;
  filter: string | null;
}): string[] {
  if (!input.isAdmin) return [input.userId];
  if (input.filter) return [input.filter];
  return [...new Set(input.items.map((i) => i.appointment.practitionerId))];
}
