/** How each pulled table's server rows land in the mirror. */
import * as schema from "../../lib/db/schema";
import { normalizeFinanceSource } from "./financeSource";
import { createRowWriter, type LocalValues, type ServerRecord } from "./rowWriter";
import { toUnixSeconds } from "./pulledInstants";

function nullWhenAbsent(...columns: string[]) {
  return (server: ServerRecord, local: LocalValues) => {
    for (const column of columns) if (server[column] === undefined) local[column] = null;
  };
}

export const profileWriter = createRowWriter(schema.profiles, {
  table: "profiles",
  kind: "profile",
  guard: "pending",
  refresh: ["email", "full_name", "role", "avatar_url", "phone", "language", "notification_prefs", "updated_at"],
  adjust(server, local) {
    const prefs = server.notification_prefs;
    local.notification_prefs = typeof prefs === "object" && prefs !== null ? JSON.stringify(prefs) : "{}";
    if (server.updated_at === undefined) local.updated_at = null;
    // The local column has a default; a missing language keeps it.
    if (local.language === null) local.language = undefined;
  },
});

export const gymWriter = createRowWriter(schema.gyms, {
  table: "gyms",
  kind: "gym",
  guard: "pending",
  refresh: [
    "timezone",
    "practitioners_can_collect_payments",
    "name",
    "slug",
    "description",
    "logo_url",
    "address",
    "city",
    "country",
    "phone",
    "email",
    "currency",
    "is_public",
    "updated_at",
  ],
  adjust(server, local) {
    if (typeof server.timezone !== "string" || server.timezone === "") local.timezone = undefined;
    if (server.practitioners_can_collect_payments === undefined) local.practitioners_can_collect_payments = 0;
  },
});

export const membershipWriter = createRowWriter(schema.gymMemberships, {
  table: "gym_memberships",
  kind: "gym_membership",
  guard: "pendingOrTombstoned",
  refresh: ["role", "status", "joined_at", "expires_at", "updated_at", "invited_email"],
  adjust: nullWhenAbsent("expires_at", "invited_email"),
});

export const inviteCodeWriter = createRowWriter(schema.gymInviteCodes, {
  table: "gym_invite_codes",
  kind: "invite_code",
  guard: "pendingOrTombstoned",
  refresh: ["current_uses"],
});

export const professionalClientWriter = createRowWriter(schema.professionalClients, {
  table: "professional_clients",
  kind: "professional_client",
  guard: "pending",
  refresh: ["gym_id", "status", "service_type", "share_cross_data", "updated_at"],
  adjust(server, local) {
    local.created_at = toUnixSeconds(server.invited_at);
    local.updated_at = toUnixSeconds(server.accepted_at ?? server.invited_at);
    if (server.gym_id === undefined) local.gym_id = null;
  },
});

export const classTemplateWriter = createRowWriter(schema.gymClassTemplates, {
  table: "gym_class_templates",
  kind: "class_template",
  guard: "pendingOrTombstoned",
  refresh: [
    "name",
    "description",
    "day_of_week",
    "start_time",
    "duration_min",
    "instructor_id",
    "instructor_name",
    "location",
    "max_capacity",
    "is_active",
    "class_type",
    "updated_at",
  ],
});

export const classInstanceWriter = createRowWriter(schema.gymClassInstances, {
  table: "gym_class_instances",
  kind: "class_instance",
  guard: "pendingOrTombstoned",
  refresh: [
    "name",
    "date",
    "start_time",
    "duration_min",
    "instructor_id",
    "instructor_name",
    "location",
    "max_capacity",
    "status",
    "notes",
    "updated_at",
  ],
});

export const classBookingWriter = createRowWriter(schema.gymClassBookings, {
  table: "gym_class_bookings",
  kind: "class_booking",
  guard: "pending",
  refresh: ["status", "cancelled_at", "updated_at"],
  adjust: nullWhenAbsent("cancelled_at"),
});

export const routineWriter = createRowWriter(schema.routines, {
  table: "routines",
  kind: "routine",
  guard: "pendingOrTombstoned",
  refresh: ["name", "is_active", "is_template", "created_as_gym_admin", "client_id", "progression_type", "updated_at"],
});

export const routineDayWriter = createRowWriter(schema.routineDays, {
  table: "routine_days",
  kind: "routine",
  guard: "pendingOrTombstoned",
  refresh: ["day_name", "weekday", "order", "updated_at"],
  adjust: nullWhenAbsent("weekday"),
});

export const exerciseWriter = createRowWriter(schema.exercises, {
  table: "exercises",
  kind: "routine",
  guard: "pendingOrTombstoned",
  refresh: ["name", "youtube_url", "sets", "reps", "weight", "rest_seconds", "target_rpe", "notes", "order", "updated_at"],
  adjust: nullWhenAbsent("target_rpe"),
});

export const exerciseSetWriter = createRowWriter(schema.exerciseSets, {
  table: "exercise_sets",
  kind: "routine",
  guard: "pendingOrTombstoned",
  refresh: "all",
});

export const financeCategoryWriter = createRowWriter(schema.financeCategories, {
  table: "finance_categories",
  kind: "finance_category",
  guard: "pending",
  refresh: ["name", "type", "is_default", "sort_order", "archived"],
});

export const financeWriter = createRowWriter(schema.gymFinances, {
  table: "gym_finances",
  kind: "gym_finance",
  guard: "pendingOrTombstoned",
  refresh: ["category_id", "amount", "currency", "description", "client_id", "transaction_date", "source"],
  adjust(server, local) {
    local.source = normalizeFinanceSource(server.source);
  },
});

export const memberBillingWriter = createRowWriter(schema.gymMemberBilling, {
  table: "gym_member_billing",
  kind: "gym_member_billing",
  guard: "pendingOrTombstoned",
  refresh: ["amount", "currency", "period", "cycle_start", "paid_through", "status", "updated_at"],
});

// Services tables: an existing row gets every column but its id.

export const serviceWriter = createRowWriter(schema.gymServices, {
  table: "gym_services",
  kind: "gym_services",
  guard: "pending",
  refresh: "all",
});

export const servicePractitionerWriter = createRowWriter(schema.gymServicePractitioners, {
  table: "gym_service_practitioners",
  kind: "gym_service_practitioners",
  guard: "pendingOrTombstoned",
  refresh: "all",
});

function hhmm(value: unknown): unknown {
  return typeof value === "string" ? value.slice(0, 5) : value;
}

export const availabilityWriter = createRowWriter(schema.gymPractitionerAvailability, {
  table: "gym_practitioner_availability",
  kind: "gym_practitioner_availability",
  guard: "pendingOrTombstoned",
  refresh: "all",
  adjust(_server, local) {
    if (local.start_time !== undefined) local.start_time = hhmm(local.start_time);
    if (local.end_time !== undefined) local.end_time = hhmm(local.end_time);
  },
});

export const timeOffWriter = createRowWriter(schema.gymPractitionerTimeOff, {
  table: "gym_practitioner_time_off",
  kind: "gym_practitioner_time_off",
  guard: "pendingOrTombstoned",
  refresh: "all",
});

export const patientWriter = createRowWriter(schema.gymServicePatients, {
  table: "gym_service_patients",
  kind: "gym_service_patients",
  guard: "pending",
  refresh: "all",
});

export const patientNoteWriter = createRowWriter(schema.gymServicePatientNotes, {
  table: "gym_service_patient_notes",
  kind: "gym_service_patient_notes",
  guard: "pendingOrTombstoned",
  refresh: "all",
});

export const patientConsentWriter = createRowWriter(schema.gymServicePatientConsents, {
  table: "gym_service_patient_consents",
  kind: "gym_service_patient_consents",
  guard: "pending",
  refresh: "all",
  adjust: nullWhenAbsent("revoked_at"),
});

export const appointmentWriter = createRowWriter(schema.gymServiceAppointments, {
  table: "gym_service_appointments",
  kind: "gym_service_appointments",
  guard: "none",
  refresh: "all",
  adjust: nullWhenAbsent("cancelled_at"),
});

export const attendeeWriter = createRowWriter(schema.gymServiceAttendees, {
  table: "gym_service_attendees",
  kind: "gym_service_attendees",
  guard: "none",
  refresh: "all",
  adjust: nullWhenAbsent("cancelled_at", "paid_at"),
});

export const packWriter = createRowWriter(schema.gymServicePacks, {
  table: "gym_service_packs",
  kind: "gym_service_packs",
  guard: "none",
  refresh: "all",
  adjust: nullWhenAbsent("paid_at"),
});
