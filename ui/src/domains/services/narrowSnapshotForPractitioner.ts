/** A practitioner's view of the services snapshot: their own agenda, patients and schedule. */
import { isPractitionerRole } from "../../lib/rolePolicy";
import type { ServicesSnapshot, ServicesViewer } from "./servicesModel";

export function narrowSnapshotForPractitioner(snapshot: ServicesSnapshot, viewer: ServicesViewer): ServicesSnapshot {
  if (!isPractitionerRole(viewer.role)) return snapshot;
  const me = viewer.userId;
  const appointments = snapshot.appointments.filter((a) => a.practitionerId === me);
  const appointmentIds = new Set(appointments.map((a) => a.id));
  const attendees = snapshot.attendees.filter((seat) => appointmentIds.has(seat.appointmentId));
  const seated = new Set(attendees.map((seat) => seat.patientId));
  const patients = snapshot.patients.filter((p) => p.createdBy === me || seated.has(p.id));
  const patientIds = new Set(patients.map((p) => p.id));
  return {
    ...snapshot,
    appointments,
    attendees,
    patients,
    packs: snapshot.packs.filter((pack) => patientIds.has(pack.patientId)),
    availability: snapshot.availability.filter((w) => w.practitionerId === me),
    timeOff: snapshot.timeOff.filter((entry) => entry.practitionerId === me),
    members: [],
  };
}
