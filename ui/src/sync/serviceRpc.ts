/** Service server functions: their arguments, refusal catalogue and compensation. */
import { sqlStateOf } from "./errorClassification";
import { textArg, type DeleteMirrorRow, type HardDeleteRow, type RecordFailure, type RpcQueueEntry } from "./rpcTypes";

export const SERVICE_RPC_FNS = [
  "create_service_appointment",
  "add_service_attendee",
  "cancel_service_attendance",
  "cancel_service_appointment",
  "mark_service_attendance",
  "sell_service_pack",
  "register_service_payment",
] as const;

export type ServiceRpcFn = (typeof SERVICE_RPC_FNS)[number];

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

export const SERVICE_BUSINESS_REFUSALS: readonly ServiceErrorCode[] = [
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
  "SERVICES_CATEGORY_MISSING",
];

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

export type ServicePaymentRuleField = "amount" | "date";

export class ServicePaymentRuleError extends Error {
  readonly field: ServicePaymentRuleField;

  constructor(field: ServicePaymentRuleField) {
    super(`service payment ${field} outside the practitioner rules`);
    this.name = "ServicePaymentRuleError";
    this.field = field;
  }
}

export function isServiceRpc(fn: string): fn is ServiceRpcFn {
  return (SERVICE_RPC_FNS as readonly string[]).includes(fn);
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

export function isServiceBusinessRefusal(error: unknown): boolean {
  const code = serviceErrorCode(error);
  return code !== null && SERVICE_BUSINESS_REFUSALS.includes(code);
}

export function serviceRejectionMessageKey(fn: string, code: ServiceErrorCode | null): string {
  if (code === null) return "errors.generic";
  if (code === "NOT_ALLOWED" && fn === "register_service_payment") return "services.errors.paymentNotAllowed";
  return SERVICE_ERROR_MESSAGE_KEYS[code];
}

export type Instant = Date | number | string;

function isoInstant(value: Instant, name: string): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) throw new RangeError(`${name} is not a valid instant`);
  return date.toISOString();
}

function orNull<T>(value: T | null | undefined): T | null {
  return value === undefined ? null : value;
}

export interface CreateServiceAppointmentInput {
  appointmentId: string;
  serviceId: string;
  practitionerId: string;
  startsAt: Instant;
  patientId?: string | null;
  attendeeId?: string | null;
  location?: string | null;
}

export function createServiceAppointmentArgs(input: CreateServiceAppointmentInput) {
  return {
    p_appointment_id: input.appointmentId,
    p_service_id: input.serviceId,
    p_practitioner_id: input.practitionerId,
    p_starts_at: isoInstant(input.startsAt, "startsAt"),
    p_patient_id: orNull(input.patientId),
    p_attendee_id: orNull(input.attendeeId),
    p_location: orNull(input.location),
  };
}

export function addServiceAttendeeArgs(attendeeId: string, appointmentId: string, patientId: string) {
  return { p_attendee_id: attendeeId, p_appointment_id: appointmentId, p_patient_id: patientId };
}

export function cancelServiceAttendanceArgs(attendeeId: string) {
  return { p_attendee_id: attendeeId };
}

export function cancelServiceAppointmentArgs(appointmentId: string) {
  return { p_appointment_id: appointmentId };
}

export function markServiceAttendanceArgs(attendeeId: string, status: string) {
  return { p_attendee_id: attendeeId, p_status: status };
}

export interface SellServicePackInput {
  packId: string;
  patientId: string;
  serviceId: string;
  sessionsTotal: number;
  price: number;
  expiresOn?: string | null;
}

export function sellServicePackArgs(input: SellServicePackInput) {
  return {
    p_pack_id: input.packId,
    p_patient_id: input.patientId,
    p_service_id: input.serviceId,
    p_sessions_total: input.sessionsTotal,
    p_price: input.price,
    p_expires_on: orNull(input.expiresOn),
  };
}

export interface ServicePaymentInput {
  attendeeId?: string | null;
  packId?: string | null;
  amount: number;
  categoryId?: string | null;
  paidOn: string;
}

export const SERVICE_PAYMENT_TARGET_MESSAGE = "a service payment targets exactly one of attendee or pack";

function given(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

export function registerServicePaymentArgs(idempotencyKey: string, input: ServicePaymentInput) {
  if (given(input.attendeeId) === given(input.packId)) throw new Error(SERVICE_PAYMENT_TARGET_MESSAGE);
  return {
    p_idempotency_key: idempotencyKey,
    p_attendee_id: given(input.attendeeId) ? input.attendeeId : null,
    p_pack_id: given(input.packId) ? input.packId : null,
    p_amount: input.amount,
    p_category_id: orNull(input.categoryId),
    p_paid_on: input.paidOn,
  };
}

export interface ServiceCompensationDeps {
  deleteMirrorRow: DeleteMirrorRow;
  hardDeleteRow: HardDeleteRow;
  recordFailure: RecordFailure;
}

interface CompensationPlan {
  deletions: (() => Promise<void>)[];
  failureTable: string;
  failureRowId: string;
}

function compensationPlan(entry: RpcQueueEntry, deps: ServiceCompensationDeps): CompensationPlan {
  const attendee = textArg(entry.args, "p_attendee_id");
  const appointment = textArg(entry.args, "p_appointment_id");
  switch (entry.fn as ServiceRpcFn) {
    case "create_service_appointment": {
      const deletions: (() => Promise<void>)[] = [];
      if (attendee) deletions.push(() => deps.deleteMirrorRow("gym_service_attendees", attendee));
      if (appointment) deletions.push(() => deps.deleteMirrorRow("gym_service_appointments", appointment));
      return appointment
        ? { deletions, failureTable: "gym_service_appointments", failureRowId: appointment }
        : { deletions, failureTable: "gym_service_attendees", failureRowId: entry.id };
    }
    case "add_service_attendee":
      return {
        deletions: attendee ? [() => deps.deleteMirrorRow("gym_service_attendees", attendee)] : [],
        failureTable: "gym_service_attendees",
        failureRowId: attendee ?? entry.id,
      };
    case "sell_service_pack": {
      const pack = textArg(entry.args, "p_pack_id");
      return pack
        ? { deletions: [() => deps.deleteMirrorRow("gym_service_packs", pack)], failureTable: "gym_service_packs", failureRowId: pack }
        : { deletions: [], failureTable: "gym_service_attendees", failureRowId: entry.id };
    }
    case "register_service_payment": {
      const key = textArg(entry.args, "p_idempotency_key");
      return key
        ? { deletions: [() => deps.hardDeleteRow("gym_finances", key)], failureTable: "gym_finances", failureRowId: key }
        : { deletions: [], failureTable: "gym_service_attendees", failureRowId: entry.id };
    }
    default:
      // Cancellations and attendance marks leave no optimistic rows: the next pull restores them.
      if (attendee) return { deletions: [], failureTable: "gym_service_attendees", failureRowId: attendee };
      return { deletions: [], failureTable: "gym_service_appointments", failureRowId: appointment ?? entry.id };
  }
}

/** Removes the optimistic rows of a finally refused service call and records the refusal. */
export async function compensateServiceRpc(
  entry: RpcQueueEntry,
  error: unknown,
  deps: ServiceCompensationDeps,
): Promise<void> {
  if (!isServiceRpc(entry.fn)) return;
  const plan = compensationPlan(entry, deps);
  for (const deletion of plan.deletions) {
    try {
      await deletion();
    } catch (deleteError) {
      console.error("[gym-sync] could not discard an optimistic service row:", deleteError);
    }
  }
  deps.recordFailure(plan.failureTable, { id: plan.failureRowId }, error);
}
