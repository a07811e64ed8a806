/** Pure rules of appointments and their seats: counts, allowed moves and the derived status. */
import type { ServiceAppointment, ServiceAttendee, ServicePatient, SnapshotPerson } from "./servicesModel";

export type SeatStatus = "booked" | "attended" | "no_show" | "cancelled";
export type AppointmentStatus = "scheduled" | "completed" | "no_show" | "cancelled";
export type SeatAction = "attend" | "no_show" | "cancel" | "undo";

type Seat = Pick<ServiceAttendee, "status" | "patientId">;

const NO_NAME = "—";

export function isSeatTaken(seat: Pick<ServiceAttendee, "status">): boolean {
  return seat.status === "booked" || seat.status === "attended";
}

export function countTakenSeats(seats: readonly Pick<ServiceAttendee, "status">[]): number {
  return seats.filter(isSeatTaken).length;
}

export function seatsLeft(appointment: Pick<ServiceAppointment, "capacity">, seats: readonly Seat[]): number {
  return Math.max(0, appointment.capacity - countTakenSeats(seats));
}

export function canAddAttendee(
  appointment: Pick<ServiceAppointment, "capacity" | "status">,
  seats: readonly Seat[],
  patientId: string,
): boolean {
  return (
    appointment.status === "scheduled" &&
    seatsLeft(appointment, seats) > 0 &&
    !seats.some((s) => s.patientId === patientId && isSeatTaken(s))
  );
}

export function attendeeActions(
  seat: Pick<ServiceAttendee, "status">,
  appointment: Pick<ServiceAppointment, "status">,
): SeatAction[] {
  if (appointment.status === "cancelled") return [];
  if (seat.status === "booked") return ["attend", "no_show", "cancel"];
  if (seat.status === "attended" || seat.status === "no_show") return ["undo"];
  return [];
}

/** The seat moves a mark may make: out of booked, or back to booked. */
export function isAllowedSeatMove(from: string, to: string): boolean {
  if (from === "booked") return to === "attended" || to === "no_show" || to === "cancelled";
  if (from === "attended" || from === "no_show") return to === "booked";
  return false;
}

export function canCancelAppointment(
  appointment: Pick<ServiceAppointment, "status">,
  seats: readonly Pick<ServiceAttendee, "status">[],
): boolean {
  return appointment.status !== "cancelled" && !seats.some((s) => s.status === "attended" || s.status === "no_show");
}

export function appointmentStatusFromAttendees(seats: readonly Pick<ServiceAttendee, "status">[]): AppointmentStatus {
  if (seats.some((s) => s.status === "attended")) return "completed";
  if (seats.some((s) => s.status === "no_show") && !seats.some((s) => s.status === "booked")) return "no_show";
  return "scheduled";
}

function trimmed(text: string | null | undefined): string | null {
  const value = text?.trim();
  return value ? value : null;
}

export function personName(person: Pick<SnapshotPerson, "fullName" | "email"> | undefined): string {
  return trimmed(person?.fullName) ?? trimmed(person?.email) ?? NO_NAME;
}

export function patientDisplayName(
  patient: Pick<ServicePatient, "profileId" | "fullName"> | undefined,
  profiles: readonly Pick<SnapshotPerson, "id" | "fullName" | "email">[],
): string {
  if (!patient) return NO_NAME;
  if (patient.profileId) return personName(profiles.find((p) => p.id === patient.profileId));
  return trimmed(patient.fullName) ?? NO_NAME;
}
