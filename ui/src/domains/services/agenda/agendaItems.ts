/** The agenda list: appointments in a range with their service, practitioner and seats ready to show. */
import { countTakenSeats, patientDisplayName, personName } from "../agendaRules";
import { seatPaymentState, type SeatPaymentState } from "../packRules";
import type { GymService, ServiceAppointment, ServiceAttendee, ServicePack, ServicesSnapshot } from "../servicesModel";

export interface AgendaAttendee {
  id: string;
  patientId: string;
  patientName: string;
  status: string;
  packId: string | null;
  financeId: string | null;
  payment: SeatPaymentState;
}

export interface AgendaItem {
  appointment: ServiceAppointment;
  service: GymService | undefined;
  practitionerName: string;
  attendees: AgendaAttendee[];
  seatsTaken: number;
}

export interface AgendaRange {
  from: Date | number;
  to: Date | number;
  practitionerId: string | null;
}

function groupBy<T>(rows: readonly T[], key: (row: T) => string): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const row of rows) {
    const k = key(row);
    const group = groups.get(k);
    if (group) group.push(row);
    else groups.set(k, [row]);
  }
  return groups;
}

export function agendaItems(snapshot: ServicesSnapshot, range: AgendaRange): AgendaItem[] {
  const from = +range.from;
  const to = +range.to;
  const kept = snapshot.appointments.filter((a) => {
    if (range.practitionerId !== null && a.practitionerId !== range.practitionerId) return false;
    const start = +a.startsAt;
    return start >= from && start < to;
  });
  // Indexed once so a busy week stays linear in its rows.
  const services = new Map(snapshot.services.map((s) => [s.id, s]));
  const patients = new Map(snapshot.patients.map((p) => [p.id, p]));
  const profiles = new Map(snapshot.profiles.map((p) => [p.id, p]));
  const seatsOf = groupBy<ServiceAttendee>(snapshot.attendees, (s) => s.appointmentId);
  const packsOf = groupBy<ServicePack>(snapshot.packs, (p) => p.patientId);

  const items = kept.map((appointment): AgendaItem => {
    const seats = seatsOf.get(appointment.id) ?? [];
    return {
      appointment,
      service: services.get(appointment.serviceId),
      practitionerName: personName(profiles.get(appointment.practitionerId)),
      attendees: seats.map((seat) => {
        const patient = patients.get(seat.patientId);
        const profile = patient?.profileId ? profiles.get(patient.profileId) : undefined;
        return {
          id: seat.id,
          patientId: seat.patientId,
          patientName: patientDisplayName(patient, profile ? [profile] : []),
          status: seat.status,
          packId: seat.packId,
          financeId: seat.financeId,
          payment: seatPaymentState({
            attendee: seat,
            appointment,
            packs: packsOf.get(seat.patientId) ?? [],
            zone: snapshot.timezone,
          }),
        };
      }),
      seatsTaken: countTakenSeats(seats),
    };
  });
  return items.sort((a, b) => +a.appointment.startsAt - +b.appointment.startsAt);
}
