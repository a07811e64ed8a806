/** Writes of practitioners' weekly windows and time off, and of the gym's timezone they are read in. */
import { eq } from "drizzle-orm";
import { gymPractitionerAvailability, gymPractitionerTimeOff, gyms } from "../../../lib/db";
import { isAdminRole, isPractitionerRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import { isValidTimeZone } from "../../../lib/time/zonedTime";
import {
  TIME_OFF_FIELDS,
  WINDOW_FIELDS,
  validateAvailabilityWindow,
  validateTimeOff,
  type TimeOffInput,
  type WindowInput,
} from "./availabilityRules";
import { throwFirstValidationError } from "../validationErrors";
import { afterLocalWrite, type ServicesActionContext, type ServicesWriteDeps } from "../servicesWriteDeps";

export const INVALID_TIMEZONE_KEY = "services.validation.timezoneInvalid";

/** Owners and admins keep everyone's schedule; a practitioner keeps only their own. */
function requireScheduleAccess(context: ServicesActionContext, practitionerId: string): void {
  const { role, userId } = context.viewer;
  if (isAdminRole(role)) return;
  if (isPractitionerRole(role) && userId === practitionerId) return;
  throw new ServiceError("NOT_ALLOWED");
}

export async function setTimezone(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  zone: string,
): Promise<void> {
  if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
  // A zone the platform cannot read would leave every services screen reading times in the fallback zone.
  if (!isValidTimeZone(zone)) throw new Error(INVALID_TIMEZONE_KEY);
  await deps.db
    .update(gyms)
    .set({ timezone: zone, updatedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gyms.id, context.gymId));
  deps.onGymTimezone(context.gymId, zone);
  await afterLocalWrite(deps, "gyms", context.gymId);
}

export async function addAvailability(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  practitionerId: string,
  input: WindowInput,
): Promise<void> {
  requireScheduleAccess(context, practitionerId);
  const theirs = context.snapshot.availability.filter((w) => w.practitionerId === practitionerId);
  throwFirstValidationError(validateAvailabilityWindow(input, theirs), WINDOW_FIELDS);
  const id = deps.newId();
  const now = new Date(deps.now());
  await deps.db.insert(gymPractitionerAvailability).values({
    id,
    gymId: context.gymId,
    practitionerId,
    weekday: input.weekday,
    startTime: input.startTime,
    endTime: input.endTime,
    createdAt: now,
    updatedAt: now,
    pendingSync: true,
  });
  await afterLocalWrite(deps, "gym_practitioner_availability", id);
}

export async function removeAvailability(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  windowId: string,
): Promise<void> {
  const window = context.snapshot.availability.find((w) => w.id === windowId);
  // Already removed (on another device, or by an earlier click): nothing left to do.
  if (!window) return;
  requireScheduleAccess(context, window.practitionerId);
  const now = new Date(deps.now());
  await deps.db
    .update(gymPractitionerAvailability)
    .set({ deletedAt: now, updatedAt: now, pendingSync: true })
    .where(eq(gymPractitionerAvailability.id, windowId));
  await afterLocalWrite(deps, "gym_practitioner_availability", windowId);
}

export async function addTimeOff(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  practitionerId: string,
  input: TimeOffInput,
): Promise<void> {
  requireScheduleAccess(context, practitionerId);
  throwFirstValidationError(validateTimeOff(input), TIME_OFF_FIELDS);
  const id = deps.newId();
  const now = new Date(deps.now());
  const reason = input.reason?.trim() ? input.reason.trim() : null;
  await deps.db.insert(gymPractitionerTimeOff).values({
    id,
    gymId: context.gymId,
    practitionerId,
    startsAt: input.startsAt as Date,
    endsAt: input.endsAt as Date,
    reason,
    createdAt: now,
    updatedAt: now,
    pendingSync: true,
  });
  await afterLocalWrite(deps, "gym_practitioner_time_off", id);
}

export async function removeTimeOff(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  timeOffId: string,
): Promise<void> {
  const entry = context.snapshot.timeOff.find((t) => t.id === timeOffId);
  if (!entry) return;
  requireScheduleAccess(context, entry.practitionerId);
  const now = new Date(deps.now());
  await deps.db
    .update(gymPractitionerTimeOff)
    .set({ deletedAt: now, updatedAt: now, pendingSync: true })
    .where(eq(gymPractitionerTimeOff.id, timeOffId));
  await afterLocalWrite(deps, "gym_practitioner_time_off", timeOffId);
}
