/** The booking dialog's pure decisions: which start the inputs name, and whether Book may be pressed. */
import { zonedWallTimeToInstant } from "../../../lib/time/zonedTime";
import type { FreeSlot } from "../availability/freeSlots";
import { isCalendarDate } from "../packRules";
import type { PatientChoice } from "./resolvePatient";

const WALL_TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

/** A typed time on the chosen day wins over a chosen slot; an emptied or invalid date or time names no start. */
export function bookingStart(input: {
  dateKey: string;
  customTime: string;
  slot: FreeSlot | null;
  zone: string;
}): Date | null {
  if (!isCalendarDate(input.dateKey)) return null;
  if (input.customTime !== "") {
    if (!WALL_TIME.test(input.customTime)) return null;
    const start = zonedWallTimeToInstant(input.dateKey, input.customTime, input.zone);
    return Number.isNaN(start.getTime()) ? null : start;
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
