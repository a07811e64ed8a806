/** The rows and bundles that every services screen and rule works on. */
import type {
  gymPractitionerAvailability,
  gymPractitionerTimeOff,
  gymServiceAppointments,
  gymServiceAttendees,
  gymServicePacks,
  gymServicePatients,
  gymServicePractitioners,
  gymServices,
} from "../../lib/db";
import type { ServiceErrorCode } from "../../lib/serviceErrors";

// Mirror rows as the query layer returns them: camel-case fields, instants as Dates, flags as booleans.
export type GymService = typeof gymServices.$inferSelect;
export type ServiceAssignment = typeof gymServicePractitioners.$inferSelect;
export type AvailabilityWindow = typeof gymPractitionerAvailability.$inferSelect;
export type TimeOff = typeof gymPractitionerTimeOff.$inferSelect;
export type ServicePatient = typeof gymServicePatients.$inferSelect;
export type ServiceAppointment = typeof gymServiceAppointments.$inferSelect;
export type ServiceAttendee = typeof gymServiceAttendees.$inferSelect;
export type ServicePack = typeof gymServicePacks.$inferSelect;

export type StaffRole = "owner" | "admin" | "practitioner";

export interface SnapshotStaffEntry {
  profileId: string;
  role: StaffRole;
  status: "active" | "pending";
  /** Where a pending invitation went: all the gym knows of an invitee until they accept. */
  invitedEmail?: string;
}

export interface SnapshotPerson {
  id: string;
  fullName: string | null;
  email: string | null;
  phone: string | null;
}

export interface IncomeCategoryOption {
  id: string;
  name: string;
  isDefault: boolean;
}

export interface ServicesSnapshot {
  /** Always a zone the platform accepts. */
  timezone: string;
  /** The gym row's zone when the platform does not know it (the snapshot then reads times in the default zone). */
  unknownTimezone: string | null;
  currency: string;
  practitionersCanCollect: boolean;
  services: GymService[];
  assignments: ServiceAssignment[];
  availability: AvailabilityWindow[];
  timeOff: TimeOff[];
  patients: ServicePatient[];
  appointments: ServiceAppointment[];
  attendees: ServiceAttendee[];
  packs: ServicePack[];
  staff: SnapshotStaffEntry[];
  members: SnapshotPerson[];
  profiles: SnapshotPerson[];
  incomeCategories: IncomeCategoryOption[];
}

export interface ServicesViewer {
  role: string | null;
  userId: string;
}

export interface PractitionerRosterEntry {
  id: string;
  name: string;
  role: StaffRole;
  pending: boolean;
}

export interface ServiceRejection {
  id: string;
  fn: string;
  code: ServiceErrorCode | null;
}
