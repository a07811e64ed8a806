/** The booking dialog's pure decisions: which start the inputs name, and whether Book may be pressed. */
import { instantsOfWallTime } from "../../../lib/time/zonedTime";
import type { FreeSlot } from "../availability/freeSlots";
import { isCalendarDate } from "../packRules";
import type { PatientChoice } from "./resolvePatient";

const WALL_TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

/** What a typed time names on a day: nothing, one start, a time the clocks skip, or one they repeat (two starts). */
export type TypedTime =
  | { kind: "none" }
  | { kind: "one"; start: Date }
  | { kind: "skipped" }
  | { kind: "repeated"; choices: readonly Date[] };

export function readTypedTime(dateKey: string, customTime: string, zone: string): TypedTime {
  if (!isCalendarDate(dateKey) || !WALL_TIME.test(customTime)) return { kind: "none" };
  const starts = instantsOfWallTime(dateKey, customTime, zone).filter((start) => !Number.isNaN(start.getTime()));
  if (starts.length === 0) return { kind: "skipped" };
  return starts.length === 1 ? { kind: "one", start: starts[0] } : { kind: "repeated", choices: starts };
}

/**
 * A typed time on the chosen day wins over a chosen slot; an emptied or invalid date or time names no start.
 * A time the clocks skip names none, and one they repeat names the start the user picked, never one by itself.
 */
export function bookingStart(input: {
  dateKey: string;
  customTime: string;
  slot: FreeSlot | null;
  zone: string;
  repeatedPick?: number | null;
}): Date | null {
  if (!isCalendarDate(input.dateKey)) return null;
  if (input.customTime !== "") {
    const typed = readTypedTime(input.dateKey, input.customTime, input.zone);
    if (typed.kind === "one") return typed.start;
    if (typed.kind === "repeated") return typed.choices.find((start) => +start === input.repeatedPick) ?? null;
    return null;
  }
  return input.slot?.startsAt ?? null;
}

export function canBook(input: {
  serviceId: string | null;
  practitionerId: string | null;
  start: Date | null;
  individual: boolean;
  patient: PatientChoice | null;
}): boolean {
  if (!input.serviceId || !input.practitionerId || !input.start) return false;
  return !input.individual || input.patient !== null;
}
