/** A patient's sessions for the patient dialog: newest first, capped, cancelled ones included. */
import { agendaItems, type AgendaAttendee, type AgendaItem } from "../agenda/agendaItems";
import type { ServicesSnapshot } from "../servicesModel";

export const PATIENT_SESSIONS_SHOWN = 12;

export interface PatientSession {
  item: AgendaItem;
  seat: AgendaAttendee;
}

export function patientSessions(snapshot: ServicesSnapshot, patientId: string): PatientSession[] {
  return agendaItems(snapshot, { from: -Infinity, to: Infinity, practitionerId: null })
    .flatMap((item) => {
      const seat = item.attendees.find((a) => a.patientId === patientId);
      return seat ? [{ item, seat }] : [];
    })
    .reverse()
    .slice(0, PATIENT_SESSIONS_SHOWN);
}
