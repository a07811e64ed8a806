/** What makes a weekly availability window or a time off valid, and how the form's text becomes an instant. */
import { timeToMinutes, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";
import type { ValidationErrors } from "../validationErrors";

export const TIME_OFF_REASON_MAX = 200;
/** Days as the screens list them: Monday first, Sunday (0) last. */
export const WEEKDAYS_MONDAY_FIRST = [1, 2, 3, 4, 5, 6, 0] as const;

export const WINDOW_FIELDS = ["weekday", "startTime", "endTime"] as const;
export type WindowField = (typeof WINDOW_FIELDS)[number];
export const TIME_OFF_FIELDS = ["startsAt", "endsAt", "reason"] as const;
export type TimeOffField = (typeof TIME_OFF_FIELDS)[number];

export interface WindowInput {
  weekday: number;
  startTime: string;
  endTime: string;
}

export interface TimeOffInput {
  startsAt: Date | null;
  endsAt: Date | null;
  reason: string | null;
}

const WALL_TIME = /^([01]\d|2[0-3]):[0-5]\d/;
const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

export function validateAvailabilityWindow(
  input: WindowInput,
  otherWindows: readonly WindowInput[],
): ValidationErrors<WindowField> {
  const errors: ValidationErrors<WindowField> = {};
  if (!Number.isInteger(input.weekday) || input.weekday < 0 || input.weekday > 6) {
    errors.weekday = "services.validation.weekdayRange";
  }
  if (!input.startTime) errors.startTime = "services.validation.timeRequired";
  if (!input.endTime) errors.endTime = "services.validation.timeRequired";
  if (!input.startTime || !input.endTime) return errors;
  const start = timeToMinutes(input.startTime);
  const end = timeToMinutes(input.endTime);
  if (!(end > start)) {
    errors.endTime = "services.validation.endAfterStart";
    return errors;
  }
  const overlaps = otherWindows.some(
    (other) =>
      other.weekday === input.weekday && timeToMinutes(other.startTime) < end && timeToMinutes(other.endTime) > start,
  );
  if (overlaps) errors.endTime = "services.validation.windowOverlap";
  return errors;
}

function isInstant(value: Date | null): value is Date {
  return value instanceof Date && !Number.isNaN(value.getTime());
}

export function validateTimeOff(input: TimeOffInput): ValidationErrors<TimeOffField> {
  const errors: ValidationErrors<TimeOffField> = {};
  if (!isInstant(input.startsAt)) errors.startsAt = "services.validation.dateRequired";
  if (!isInstant(input.endsAt)) errors.endsAt = "services.validation.dateRequired";
  if (isInstant(input.startsAt) && isInstant(input.endsAt) && !(input.endsAt.getTime() > input.startsAt.getTime())) {
    errors.endsAt = "services.validation.endAfterStart";
  }
  // The reason is stored trimmed, so its stored length is what counts.
  if ((input.reason ?? "").trim().length > TIME_OFF_REASON_MAX) errors.reason = "services.validation.reasonTooLong";
  return errors;
}

/** The instant a local date-time text ("YYYY-MM-DDTHH:MM") names on the gym's clock; null when a part is missing. */
export function gymLocalDateTimeToInstant(text: string, zone: string): Date | null {
  const [date, time] = text.split("T");
  if (!date || !time || !DATE_KEY.test(date) || !WALL_TIME.test(time)) return null;
  const instant = zonedWallTimeToInstant(date, time.slice(0, 5), zone);
  return Number.isNaN(instant.getTime()) ? null : instant;
}
