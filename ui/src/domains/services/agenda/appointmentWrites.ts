/** Booking, seating, cancelling and marking attendance: local checks, the queued server call, the optimistic mirror. */
import { and, eq } from "drizzle-orm";
import { gymServiceAppointments, gymServiceAttendees, gymServicePacks } from "../../../lib/db";
import { isAdminRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import {
  addServiceAttendeeArgs,
  cancelServiceAppointmentArgs,
  cancelServiceAttendanceArgs,
  createServiceAppointmentArgs,
  markServiceAttendanceArgs,
} from "../../../sync/queue/serviceRpc";
import {
  appointmentStatusFromAttendees,
  attendeeActions,
  canAddAttendee,
  canCancelAppointment,
  isAllowedSeatMove,
  isSeatTaken,
  seatsLeft,
} from "../agendaRules";
import { pickPackForSession } from "../packRules";
import { resolvePatient, type PatientChoice, type PatientResolveDeps } from "./resolvePatient";
import type { ServiceAppointment, ServiceAttendee } from "../servicesModel";
import { queueServiceCall, type ServicesActionContext, type ServicesWriteDeps } from "../servicesWriteDeps";

const MINUTE_MS = 60_000;

export type AttendanceMark = "attended" | "no_show" | "booked";

export interface AppointmentRequest {
  serviceId: string;
  practitionerId: string;
  startsAt: Date | number;
  patient: PatientChoice | null;
  location: string | null;
}

function mayRun(context: ServicesActionContext, practitionerId: string): boolean {
  return isAdminRole(context.viewer.role) || context.viewer.userId === practitionerId;
}

function requireAppointment(context: ServicesActionContext, appointmentId: string): ServiceAppointment {
  const found = context.snapshot.appointments.find((a) => a.id === appointmentId);
  if (!found) throw new ServiceError("APPOINTMENT_NOT_FOUND");
  if (!mayRun(context, found.practitionerId)) throw new ServiceError("NOT_ALLOWED");
  return found;
}

function requireSeat(context: ServicesActionContext, seatId: string): ServiceAttendee {
  const found = context.snapshot.attendees.find((s) => s.id === seatId);
  if (!found) throw new ServiceError("ATTENDEE_NOT_FOUND");
  return found;
}

function seatsOf(context: ServicesActionContext, appointmentId: string): ServiceAttendee[] {
  return context.snapshot.attendees.filter((s) => s.appointmentId === appointmentId);
}

function cancelledStamp(context: ServicesActionContext, now: Date) {
  return { status: "cancelled", cancelledAt: now, cancelledBy: context.viewer.userId, updatedAt: now };
}

export async function createAppointment(
  context: ServicesActionContext,
  deps: PatientResolveDeps,
  request: AppointmentRequest,
): Promise<void> {
  const { snapshot, viewer } = context;
  const service = snapshot.services.find((s) => s.id === request.serviceId);
  if (!service) throw new ServiceError("SERVICE_NOT_FOUND");
  if (!service.active) throw new ServiceError("SERVICE_INACTIVE");
  if (!mayRun(context, request.practitionerId)) throw new ServiceError("NOT_ALLOWED");
  const assigned = snapshot.assignments.some(
    (a) => a.serviceId === service.id && a.practitionerId === request.practitionerId,
  );
  if (!assigned) throw new ServiceError("PRACTITIONER_NOT_ASSIGNED");
  const startsAt = +request.startsAt;
  if (!Number.isFinite(startsAt)) throw new Error("services.validation.dateRequired");
  const endsAt = startsAt + service.durationMin * MINUTE_MS;
  const taken = snapshot.appointments.some(
    (a) =>
      a.practitionerId === request.practitionerId &&
      a.status !== "cancelled" &&
      +a.startsAt < endsAt &&
      +a.endsAt > startsAt,
  );
  if (taken) throw new ServiceError("SLOT_TAKEN");

  const patient = request.patient ? await resolvePatient(context, deps, request.patient) : null;
  const patientId = patient?.patientId ?? null;
  const appointmentId = deps.newId();
  const seatId = patientId ? deps.newId() : null;
  await queueServiceCall(deps, {
    fn: "create_service_appointment",
    args: createServiceAppointmentArgs({
      appointmentId,
      serviceId: service.id,
      practitionerId: request.practitionerId,
      startsAt,
      patientId,
      attendeeId: seatId,
      location: request.location,
    }),
    mirrorFailure: "optimistic booking mirror failed (booking is queued):",
    madePatientId: patient?.isNew ? patient.patientId : null,
    async mirror() {
      const now = new Date(deps.now());
      await deps.db.insert(gymServiceAppointments).values({
        id: appointmentId,
        gymId: context.gymId,
        serviceId: service.id,
        practitionerId: request.practitionerId,
        startsAt: new Date(startsAt),
        endsAt: new Date(endsAt),
        capacity: service.capacity,
        price: service.price,
        currency: service.currency,
        status: "scheduled",
        location: request.location ?? null,
        createdBy: viewer.userId,
        createdAt: now,
        updatedAt: now,
      });
      if (seatId && patientId) {
        await deps.db.insert(gymServiceAttendees).values({
          id: seatId,
          gymId: context.gymId,
          appointmentId,
          patientId,
          status: "booked",
          bookedBy: viewer.userId,
          bookedAt: now,
          createdAt: now,
          updatedAt: now,
        });
      }
    },
  });
}

export async function addAttendee(
  context: ServicesActionContext,
  deps: PatientResolveDeps,
  appointmentId: string,
  choice: PatientChoice,
): Promise<void> {
  const appointment = requireAppointment(context, appointmentId);
  if (appointment.status !== "scheduled") throw new ServiceError("APPOINTMENT_NOT_SCHEDULED");
  const seats = seatsOf(context, appointmentId);
  if (seatsLeft(appointment, seats) === 0) throw new ServiceError("APPOINTMENT_FULL");
  const { patientId, isNew } = await resolvePatient(context, deps, choice);
  if (!canAddAttendee(appointment, seats, patientId)) throw new ServiceError("APPOINTMENT_FULL");

  const cancelled = await deps.db
    .select({ id: gymServiceAttendees.id })
    .from(gymServiceAttendees)
    .where(
      and(
        eq(gymServiceAttendees.appointmentId, appointmentId),
        eq(gymServiceAttendees.patientId, patientId),
        eq(gymServiceAttendees.status, "cancelled"),
      ),
    )
    .limit(1);
  const revived = cancelled[0]?.id ?? null;
  const seatId = revived ?? deps.newId();
  await queueServiceCall(deps, {
    fn: "add_service_attendee",
    args: addServiceAttendeeArgs(seatId, appointmentId, patientId),
    mirrorFailure: revived
      ? "optimistic seat revive failed (seat is queued):"
      : "optimistic seat mirror failed (seat is queued):",
    madePatientId: isNew ? patientId : null,
    async mirror() {
      const now = new Date(deps.now());
      if (revived) {
        await deps.db
          .update(gymServiceAttendees)
          .set({ status: "booked", cancelledAt: null, cancelledBy: null, updatedAt: now })
          .where(eq(gymServiceAttendees.id, revived));
        return;
      }
      const row = {
        gymId: context.gymId,
        appointmentId,
        patientId,
        status: "booked",
        bookedBy: context.viewer.userId,
        bookedAt: now,
        cancelledAt: null,
        cancelledBy: null,
        packId: null,
        financeId: null,
        paidAt: null,
        createdAt: now,
        updatedAt: now,
      };
      await deps.db
        .insert(gymServiceAttendees)
        .values({ id: seatId, ...row })
        .onConflictDoUpdate({ target: gymServiceAttendees.id, set: row });
    },
  });
}

export async function cancelAttendance(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  seatId: string,
): Promise<void> {
  const seat = requireSeat(context, seatId);
  if (seat.status === "cancelled") return;
  const appointment = requireAppointment(context, seat.appointmentId);
  if (!attendeeActions(seat, appointment).includes("cancel")) {
    throw new ServiceError(appointment.status === "cancelled" ? "APPOINTMENT_NOT_SCHEDULED" : "ATTENDANCE_ALREADY_MARKED");
  }
  const service = context.snapshot.services.find((s) => s.id === appointment.serviceId);
  const othersHeld = seatsOf(context, appointment.id).some((s) => s.id !== seatId && isSeatTaken(s));
  await queueServiceCall(deps, {
    fn: "cancel_service_attendance",
    args: cancelServiceAttendanceArgs(seatId),
    mirrorFailure: "optimistic cancel mirror failed (cancel is queued):",
    async mirror() {
      const stamp = cancelledStamp(context, new Date(deps.now()));
      await deps.db.update(gymServiceAttendees).set(stamp).where(eq(gymServiceAttendees.id, seatId));
      // The last seat of an individual appointment takes the appointment with it.
      if (service?.kind === "individual" && !othersHeld) {
        await deps.db.update(gymServiceAppointments).set(stamp).where(eq(gymServiceAppointments.id, appointment.id));
      }
    },
  });
}

export async function cancelAppointment(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  appointmentId: string,
): Promise<void> {
  const appointment = requireAppointment(context, appointmentId);
  if (!canCancelAppointment(appointment, seatsOf(context, appointmentId))) {
    throw new ServiceError(appointment.status === "cancelled" ? "APPOINTMENT_NOT_SCHEDULED" : "ATTENDANCE_ALREADY_MARKED");
  }
  await queueServiceCall(deps, {
    fn: "cancel_service_appointment",
    args: cancelServiceAppointmentArgs(appointmentId),
    mirrorFailure: "optimistic cancel mirror failed (cancel is queued):",
    async mirror() {
      const stamp = cancelledStamp(context, new Date(deps.now()));
      await deps.db.update(gymServiceAppointments).set(stamp).where(eq(gymServiceAppointments.id, appointmentId));
      await deps.db
        .update(gymServiceAttendees)
        .set(stamp)
        .where(and(eq(gymServiceAttendees.appointmentId, appointmentId), eq(gymServiceAttendees.status, "booked")));
    },
  });
}

/** Moves one session from the old pack to the new one in the mirror; either may be none. */
async function moveSeatPack(
  deps: ServicesWriteDeps,
  context: ServicesActionContext,
  seatId: string,
  oldPackId: string | null,
  newPackId: string | null,
  now: Date,
): Promise<void> {
  const packs = context.snapshot.packs;
  const oldPack = oldPackId && oldPackId !== newPackId ? packs.find((p) => p.id === oldPackId) : undefined;
  if (oldPack) {
    await deps.db
      .update(gymServicePacks)
      .set({ sessionsUsed: Math.max(0, oldPack.sessionsUsed - 1), updatedAt: now })
      .where(eq(gymServicePacks.id, oldPack.id));
  }
  const newPack = newPackId && newPackId !== oldPackId ? packs.find((p) => p.id === newPackId) : undefined;
  if (newPack) {
    await deps.db
      .update(gymServicePacks)
      .set({ sessionsUsed: Math.min(newPack.sessionsTotal, newPack.sessionsUsed + 1), updatedAt: now })
      .where(eq(gymServicePacks.id, newPack.id));
  }
  await deps.db.update(gymServiceAttendees).set({ packId: newPackId, updatedAt: now }).where(eq(gymServiceAttendees.id, seatId));
}

export async function markAttendance(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  seatId: string,
  status: AttendanceMark,
): Promise<void> {
  const seat = requireSeat(context, seatId);
  const appointment = requireAppointment(context, seat.appointmentId);
  if (seat.status === "cancelled") throw new ServiceError("ATTENDANCE_CANCELLED");
  if (appointment.status === "cancelled") throw new ServiceError("APPOINTMENT_NOT_SCHEDULED");
  if (status === seat.status) return;
  // Only booked ⇄ attended | no_show: a mark must be undone before another is set.
  if (!isAllowedSeatMove(seat.status, status)) throw new ServiceError("ATTENDANCE_ALREADY_MARKED");

  const seats = seatsOf(context, appointment.id);
  const derived = appointmentStatusFromAttendees(seats.map((s) => (s.id === seatId ? { status } : s)));
  await queueServiceCall(deps, {
    fn: "mark_service_attendance",
    args: markServiceAttendanceArgs(seatId, status),
    mirrorFailure: "optimistic attendance mirror failed (change is queued):",
    async mirror() {
      const now = new Date(deps.now());
      await deps.db.update(gymServiceAttendees).set({ status, updatedAt: now }).where(eq(gymServiceAttendees.id, seatId));
      if (status === "attended" && !seat.financeId) {
        const packs = context.snapshot.packs.filter((p) => p.patientId === seat.patientId);
        const chosen = pickPackForSession(packs, appointment.serviceId, appointment.startsAt, context.snapshot.timezone);
        if (chosen) await moveSeatPack(deps, context, seatId, seat.packId, chosen.id, now);
      } else if (seat.status === "attended" && seat.packId) {
        await moveSeatPack(deps, context, seatId, seat.packId, null, now);
      }
      await deps.db
        .update(gymServiceAppointments)
        .set({ status: derived, updatedAt: now })
        .where(eq(gymServiceAppointments.id, appointment.id));
    },
  });
}
