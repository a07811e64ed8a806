/** The services refusal catalogue: the codes the server answers with and the texts they show. */
import { sqlStateOf } from "./sqlState";

export const SERVICE_ERROR_CODES = [
  "SLOT_TAKEN",
  "APPOINTMENT_FULL",
  "SERVICE_INACTIVE",
  "PRACTITIONER_NOT_ASSIGNED",
  "PRACTITIONER_TIME_OFF",
  "OUTSIDE_AVAILABILITY",
  "SLOT_IN_PAST",
  "APPOINTMENT_NOT_SCHEDULED",
  "CANCEL_TOO_LATE",
  "ATTENDANCE_ALREADY_MARKED",
  "ATTENDANCE_CANCELLED",
  "COVERED_BY_PACK",
  "ALREADY_PAID",
  "NOT_ALLOWED",
  "CONSENT_ALREADY_ACTIVE",
  "NO_ACTIVE_CONSENT",
  "NOT_AUTHENTICATED",
  "SERVICES_CATEGORY_MISSING",
  "PATIENT_NOT_FOUND",
  "APPOINTMENT_NOT_FOUND",
  "ATTENDEE_NOT_FOUND",
  "PACK_NOT_FOUND",
  "SERVICE_NOT_FOUND",
] as const;

export type ServiceErrorCode = (typeof SERVICE_ERROR_CODES)[number];

export const SERVICE_ERROR_MESSAGE_KEYS: Readonly<Record<ServiceErrorCode, string>> = {
  SLOT_TAKEN: "services.errors.slotTaken",
  APPOINTMENT_FULL: "services.errors.appointmentFull",
  SERVICE_INACTIVE: "services.errors.serviceInactive",
  PRACTITIONER_NOT_ASSIGNED: "services.errors.practitionerNotAssigned",
  PRACTITIONER_TIME_OFF: "services.errors.practitionerTimeOff",
  OUTSIDE_AVAILABILITY: "services.errors.outsideAvailability",
  SLOT_IN_PAST: "services.errors.slotInPast",
  APPOINTMENT_NOT_SCHEDULED: "services.errors.appointmentNotScheduled",
  CANCEL_TOO_LATE: "services.errors.cancelTooLate",
  ATTENDANCE_ALREADY_MARKED: "services.errors.attendanceAlreadyMarked",
  ATTENDANCE_CANCELLED: "services.errors.attendanceCancelled",
  COVERED_BY_PACK: "services.errors.coveredByPack",
  ALREADY_PAID: "services.errors.alreadyPaid",
  NOT_ALLOWED: "services.errors.notAllowed",
  CONSENT_ALREADY_ACTIVE: "services.errors.consentAlreadyActive",
  NO_ACTIVE_CONSENT: "services.errors.noActiveConsent",
  NOT_AUTHENTICATED: "services.errors.notAuthenticated",
  SERVICES_CATEGORY_MISSING: "services.errors.categoryMissing",
  PATIENT_NOT_FOUND: "services.errors.notFound",
  APPOINTMENT_NOT_FOUND: "services.errors.notFound",
  ATTENDEE_NOT_FOUND: "services.errors.notFound",
  PACK_NOT_FOUND: "services.errors.notFound",
  SERVICE_NOT_FOUND: "services.errors.notFound",
};

/** English texts of the `services.errors` family. */
export const SERVICE_ERROR_TEXTS_EN: Readonly<Record<string, string>> = {
  "services.errors.slotTaken": "That time slot is already taken for this practitioner. Pick another time.",
  "services.errors.appointmentFull": "This session is full, or the patient already has a seat in it.",
  "services.errors.serviceInactive": "This service is retired and can't be booked.",
  "services.errors.practitionerNotAssigned": "This practitioner isn't assigned to that service.",
  "services.errors.practitionerTimeOff": "The practitioner is on time off at that time.",
  "services.errors.outsideAvailability": "That time is outside the practitioner's availability.",
  "services.errors.slotInPast": "That time is in the past.",
  "services.errors.appointmentNotScheduled": "This appointment is no longer scheduled.",
  "services.errors.cancelTooLate": "It's too late to cancel this appointment.",
  "services.errors.attendanceAlreadyMarked": "Attendance was already marked. Undo it first.",
  "services.errors.attendanceCancelled": "This seat was cancelled.",
  "services.errors.coveredByPack": "This session is covered by a pack, so there is nothing to collect.",
  "services.errors.alreadyPaid": "This has already been paid.",
  "services.errors.notAllowed": "You don't have permission to do that.",
  "services.errors.paymentNotAllowed":
    "This payment was refused. For a practitioner it must match the session price, be dated within the last 7 days and not be a payment that already exists. Check the details and register it again.",
  "services.errors.consentAlreadyActive": "This patient's consent to share notes is already recorded.",
  "services.errors.noActiveConsent": "There is no active consent to revoke.",
  "services.errors.notAuthenticated": "Please sign in again.",
  "services.errors.categoryMissing": "The gym has no Services income category. Create one in Finances first.",
  "services.errors.notFound": "That record isn't available yet. It may still be syncing; try again in a moment.",
};

export class ServiceError extends Error {
  readonly code: ServiceErrorCode;

  constructor(code: ServiceErrorCode) {
    super(code);
    this.name = "ServiceError";
    this.code = code;
  }
}

export function isServiceErrorCode(text: unknown): text is ServiceErrorCode {
  return typeof text === "string" && (SERVICE_ERROR_CODES as readonly string[]).includes(text);
}

export function serviceErrorCode(error: unknown): ServiceErrorCode | null {
  if (typeof error !== "object" || error === null) return null;
  const message = (error as { message?: unknown }).message;
  if (typeof message === "string" && isServiceErrorCode(message.trim())) return message.trim() as ServiceErrorCode;
  if (sqlStateOf(error) === "23P01") return "SLOT_TAKEN";
  return null;
}

export type ServicePaymentRuleField = "amount" | "date";

export class ServicePaymentRuleError extends Error {
  readonly field: ServicePaymentRuleField;

  constructor(field: ServicePaymentRuleField) {
    super(`service payment ${field} outside the practitioner rules`);
    this.name = "ServicePaymentRuleError";
    this.field = field;
  }
}
