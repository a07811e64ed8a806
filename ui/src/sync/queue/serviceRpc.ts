/** Service server functions: their arguments, refusal catalogue and compensation. */
import {
  SERVICE_ERROR_MESSAGE_KEYS,
  serviceErrorCode,
  type ServiceErrorCode,
} from "../../lib/serviceErrors";
import {
  textArg,
  type DeleteMirrorRow,
  type DiscardPatientMadeFor,
  type HardDeleteRow,
  type MarkUnremovedRows,
  type RecordFailure,
  type RpcQueueEntry,
} from "../rpcTypes";

export const SERVICE_RPC_FNS = [
  "create_service_appointment",
  "add_service_attendee",
  "cancel_service_attendance",
  "cancel_service_appointment",
  "mark_service_attendance",
  "sell_service_pack",
  "register_service_payment",
] as const;

/** The read mirrors that only service calls write, on the server and optimistically here. */
export const SERVICE_MIRROR_TABLES = ["gym_service_appointments", "gym_service_attendees", "gym_service_packs"] as const;

export type ServiceRpcFn = (typeof SERVICE_RPC_FNS)[number];

export {
  SERVICE_ERROR_CODES,
  SERVICE_ERROR_MESSAGE_KEYS,
  SERVICE_ERROR_TEXTS_EN,
  ServiceError,
  ServicePaymentRuleError,
  isServiceErrorCode,
  serviceErrorCode,
  type ServiceErrorCode,
  type ServicePaymentRuleField,
} from "../../lib/serviceErrors";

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


export function isServiceRpc(fn: string): fn is ServiceRpcFn {
  return (SERVICE_RPC_FNS as readonly string[]).includes(fn);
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

/**
 * Not one of the service calls above: queued by their compensation for a patient registered with a refused
 * booking. The server removes the patient only for its registrar and while nothing uses it, refusing nothing.
 */
export const DISCARD_UNUSED_PATIENT = "discard_unused_patient";

export function discardUnusedPatientArgs(patientId: string) {
  return { p_patient_id: patientId };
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
  /** Removes the patient that a booking registered for itself alone, when nothing else uses it. */
  discardPatientMadeFor: DiscardPatientMadeFor;
  recordFailure: RecordFailure;
  markUnremovedRows?: MarkUnremovedRows;
}

type RowRemovalDeps = Pick<ServiceCompensationDeps, "deleteMirrorRow" | "hardDeleteRow" | "discardPatientMadeFor">;

interface CompensationPlan {
  deletions: (() => Promise<void>)[];
  failureTable: string;
  failureRowId: string;
}

function compensationPlan(entry: RpcQueueEntry, deps: RowRemovalDeps): CompensationPlan {
  const attendee = textArg(entry.args, "p_attendee_id");
  const appointment = textArg(entry.args, "p_appointment_id");
  switch (entry.fn as ServiceRpcFn) {
    case "create_service_appointment": {
      const deletions: (() => Promise<void>)[] = [];
      if (attendee) deletions.push(() => deps.deleteMirrorRow("gym_service_attendees", attendee));
      if (appointment) deletions.push(() => deps.deleteMirrorRow("gym_service_appointments", appointment));
      deletions.push(() => deps.discardPatientMadeFor(entry));
      return appointment
        ? { deletions, failureTable: "gym_service_appointments", failureRowId: appointment }
        : { deletions, failureTable: "gym_service_attendees", failureRowId: entry.id };
    }
    case "add_service_attendee":
      return {
        deletions: [
          ...(attendee ? [() => deps.deleteMirrorRow("gym_service_attendees", attendee)] : []),
          () => deps.discardPatientMadeFor(entry),
        ],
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

/** Removes the optimistic rows of a service call; answers whether all of them are gone. */
export async function removeServiceOptimisticRows(entry: RpcQueueEntry, deps: RowRemovalDeps): Promise<boolean> {
  if (!isServiceRpc(entry.fn)) return true;
  let removed = true;
  for (const deletion of compensationPlan(entry, deps).deletions) {
    try {
      await deletion();
    } catch (deleteError) {
      removed = false;
      console.error("[gym-sync] could not discard an optimistic service row:", deleteError);
    }
  }
  return removed;
}

/** Removes the optimistic rows of a finally refused service call and records the refusal. */
export async function compensateServiceRpc(
  entry: RpcQueueEntry,
  error: unknown,
  deps: ServiceCompensationDeps,
): Promise<void> {
  if (!isServiceRpc(entry.fn)) return;
  const plan = compensationPlan(entry, deps);
  if (!(await removeServiceOptimisticRows(entry, deps))) await deps.markUnremovedRows?.(entry);
  deps.recordFailure(plan.failureTable, { id: plan.failureRowId }, error, { id: entry.id, fn: entry.fn });
}
