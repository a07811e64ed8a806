/** Small snapshot builders for the services tests. */
import type {
  AvailabilityWindow,
  ServiceAppointment,
  ServiceAttendee,
  ServicePack,
  ServicePatient,
  ServicesSnapshot,
  TimeOff,
} from "./servicesModel";

const T = new Date("2026-12-01T10:00:00Z");

export function emptySnapshot(overrides: Partial<ServicesSnapshot> = {}): ServicesSnapshot {
  return {
    timezone: "America/Argentina/Buenos_Aires",
    unknownTimezone: null,
    currency: "USD",
    practitionersCanCollect: false,
    services: [],
    assignments: [],
    availability: [],
    timeOff: [],
    patients: [],
    appointments: [],
    attendees: [],
    packs: [],
    staff: [],
    members: [],
    profiles: [],
    incomeCategories: [],
    ...overrides,
  };
}

export function appointment(id: string, practitionerId: string): ServiceAppointment {
  return {
    id,
    gymId: "gym-1",
    serviceId: "svc-1",
    practitionerId,
    startsAt: T,
    endsAt: T,
    capacity: 1,
    price: 0,
    currency: "USD",
    status: "scheduled",
    location: null,
    createdBy: practitionerId,
    cancelledAt: null,
    cancelledBy: null,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
  };
}

export function seat(id: string, appointmentId: string, patientId: string, status = "booked"): ServiceAttendee {
  return {
    id,
    gymId: "gym-1",
    appointmentId,
    patientId,
    status,
    bookedBy: null,
    bookedAt: T,
    cancelledAt: null,
    cancelledBy: null,
    packId: null,
    financeId: null,
    paidAt: null,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
  };
}

export function patient(id: string, createdBy: string | null): ServicePatient {
  return {
    id,
    gymId: "gym-1",
    profileId: null,
    fullName: id,
    phone: null,
    email: null,
    notes: null,
    createdBy,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
    pendingSync: false,
  };
}

export function pack(id: string, patientId: string): ServicePack {
  return {
    id,
    gymId: "gym-1",
    patientId,
    serviceId: null,
    sessionsTotal: 5,
    sessionsUsed: 0,
    price: 0,
    currency: "USD",
    expiresOn: null,
    financeId: null,
    paidAt: null,
    soldBy: null,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
  };
}

export function availabilityWindow(id: string, practitionerId: string, weekday = 1): AvailabilityWindow {
  return {
    id,
    gymId: "gym-1",
    practitionerId,
    weekday,
    startTime: "09:00",
    endTime: "13:00",
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
    pendingSync: false,
    deletedAt: null,
  };
}

export function timeOff(id: string, practitionerId: string): TimeOff {
  return {
    id,
    gymId: "gym-1",
    practitionerId,
    startsAt: T,
    endsAt: T,
    reason: null,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
    pendingSync: false,
    deletedAt: null,
  };
}
