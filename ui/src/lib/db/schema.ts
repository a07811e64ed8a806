import { relations } from "drizzle-orm";
import { index, integer, real, sqliteTable, text } from "drizzle-orm/sqlite-core";

// Instants are whole Unix seconds; the builder floors the milliseconds away.
const instant = (name: string) => integer(name, { mode: "timestamp" });
const nowOnInsert = (name: string) =>
  instant(name)
    .notNull()
    .$defaultFn(() => new Date());
// Reads true only for a stored 1 (any other number is false).
const flag = (name: string) => integer(name, { mode: "boolean" });

const id = () => text("id").primaryKey();
const syncedAt = () => instant("synced_at");
const pendingSync = () => flag("pending_sync").notNull().default(false);
const deletedAt = () => instant("deleted_at");

export const profiles = sqliteTable("profiles", {
  id: id(),
  email: text("email").notNull(),
  fullName: text("full_name"),
  role: text("role"),
  avatarUrl: text("avatar_url"),
  phone: text("phone"),
  language: text("language").notNull().default("en"),
  notificationPrefs: text("notification_prefs"),
  createdAt: nowOnInsert("created_at"),
  updatedAt: instant("updated_at"),
  syncedAt: syncedAt(),
  pendingSync: pendingSync(),
});

export const gyms = sqliteTable("gyms", {
  id: id(),
  name: text("name").notNull(),
  slug: text("slug"),
  description: text("description"),
  logoUrl: text("logo_url"),
  address: text("address"),
  city: text("city"),
  country: text("country"),
  phone: text("phone"),
  email: text("email"),
  currency: text("currency").notNull().default("USD"),
  isPublic: flag("is_public").notNull().default(false),
  createdAt: nowOnInsert("created_at"),
  updatedAt: nowOnInsert("updated_at"),
  syncedAt: syncedAt(),
  pendingSync: pendingSync(),
  timezone: text("timezone").notNull().default("America/Argentina/Buenos_Aires"),
  practitionersCanCollectPayments: flag("practitioners_can_collect_payments")
    .notNull()
    .default(false),
});

export const gymMemberships = sqliteTable(
  "gym_memberships",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    profileId: text("profile_id").notNull(),
    role: text("role").notNull(),
    status: text("status").notNull().default("pending"),
    joinedAt: nowOnInsert("joined_at"),
    expiresAt: instant("expires_at"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
    // The address a staff invitation was sent to: how the gym knows an invitee whose profile it cannot read.
    invitedEmail: text("invited_email"),
  },
  (t) => [
    index("idx_gym_memberships_gym_id").on(t.gymId),
    index("idx_gym_memberships_profile_id").on(t.profileId),
  ],
);

export const gymInviteCodes = sqliteTable(
  "gym_invite_codes",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    code: text("code").notNull(),
    createdBy: text("created_by").notNull(),
    expiresAt: instant("expires_at").notNull(),
    maxUses: integer("max_uses"),
    currentUses: integer("current_uses").notNull().default(0),
    createdAt: nowOnInsert("created_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_invite_codes_gym_id").on(t.gymId)],
);

export const professionalClients = sqliteTable(
  "professional_clients",
  {
    id: id(),
    professionalId: text("professional_id").notNull(),
    clientId: text("client_id").notNull(),
    gymId: text("gym_id"),
    status: text("status").notNull().default("pending"),
    serviceType: text("service_type").notNull().default("training"),
    shareCrossData: flag("share_cross_data").notNull().default(true),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [
    index("idx_professional_clients_professional_id").on(t.professionalId),
    index("idx_professional_clients_gym_id").on(t.gymId),
  ],
);

export const gymClassTemplates = sqliteTable(
  "gym_class_templates",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    name: text("name").notNull(),
    description: text("description"),
    dayOfWeek: integer("day_of_week").notNull(),
    startTime: text("start_time").notNull(),
    durationMin: integer("duration_min").notNull(),
    instructorId: text("instructor_id"),
    instructorName: text("instructor_name"),
    location: text("location"),
    maxCapacity: integer("max_capacity"),
    isActive: flag("is_active").notNull().default(true),
    classType: text("class_type").notNull(),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_class_templates_gym_id").on(t.gymId)],
);

export const gymClassInstances = sqliteTable(
  "gym_class_instances",
  {
    id: id(),
    templateId: text("template_id"),
    gymId: text("gym_id").notNull(),
    name: text("name").notNull(),
    date: text("date").notNull(),
    startTime: text("start_time").notNull(),
    durationMin: integer("duration_min").notNull(),
    instructorId: text("instructor_id"),
    instructorName: text("instructor_name"),
    location: text("location"),
    maxCapacity: integer("max_capacity"),
    status: text("status").notNull().default("scheduled"),
    notes: text("notes"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_class_instances_gym_id_date").on(t.gymId, t.date)],
);

export const gymClassBookings = sqliteTable(
  "gym_class_bookings",
  {
    id: id(),
    instanceId: text("instance_id").notNull(),
    profileId: text("profile_id").notNull(),
    status: text("status").notNull(),
    bookedAt: nowOnInsert("booked_at"),
    cancelledAt: instant("cancelled_at"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [index("idx_gym_class_bookings_instance_id").on(t.instanceId)],
);

export const routines = sqliteTable(
  "routines",
  {
    id: id(),
    trainerId: text("trainer_id").notNull(),
    clientId: text("client_id"),
    gymId: text("gym_id"),
    name: text("name").notNull(),
    isActive: flag("is_active").notNull().default(false),
    isTemplate: flag("is_template").notNull().default(false),
    createdAsGymAdmin: flag("created_as_gym_admin").notNull().default(false),
    progressionType: text("progression_type"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_routines_gym_id").on(t.gymId)],
);

export const routineDays = sqliteTable(
  "routine_days",
  {
    id: id(),
    routineId: text("routine_id").notNull(),
    dayName: text("day_name").notNull(),
    weekday: integer("weekday"),
    order: integer("order").notNull(),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_routine_days_routine_id").on(t.routineId)],
);

export const exercises = sqliteTable(
  "exercises",
  {
    id: id(),
    routineDayId: text("routine_day_id").notNull(),
    name: text("name").notNull(),
    youtubeUrl: text("youtube_url"),
    sets: integer("sets").notNull(),
    reps: text("reps").notNull(),
    weight: text("weight"),
    restSeconds: integer("rest_seconds"),
    notes: text("notes"),
    order: integer("order").notNull(),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
    targetRpe: integer("target_rpe"),
  },
  (t) => [index("idx_exercises_routine_day_id").on(t.routineDayId)],
);

export const EXERCISE_SET_TYPES = ["warmup", "working", "dropset", "backoff"] as const;

export const exerciseSets = sqliteTable(
  "exercise_sets",
  {
    id: id(),
    exerciseId: text("exercise_id").notNull(),
    setNumber: integer("set_number").notNull(),
    reps: text("reps").notNull(),
    weight: text("target_weight"),
    targetRpe: integer("target_rpe"),
    restSeconds: integer("rest_seconds"),
    setType: text("set_type", { enum: EXERCISE_SET_TYPES }).notNull().default("working"),
    notes: text("notes"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_exercise_sets_exercise_id").on(t.exerciseId)],
);

export const financeCategories = sqliteTable(
  "finance_categories",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    name: text("name").notNull(),
    type: text("type").notNull(),
    isDefault: flag("is_default").notNull().default(false),
    sortOrder: integer("sort_order").notNull().default(0),
    archived: flag("archived").notNull().default(false),
    createdAt: nowOnInsert("created_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [index("idx_finance_categories_gym_id").on(t.gymId)],
);

export const gymFinances = sqliteTable(
  "gym_finances",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    categoryId: text("category_id").notNull(),
    amount: real("amount").notNull(),
    currency: text("currency").notNull().default("USD"),
    description: text("description"),
    clientId: text("client_id"),
    recordedBy: text("recorded_by").notNull(),
    transactionDate: text("transaction_date").notNull(),
    source: text("source").notNull().default("manual"),
    createdAt: nowOnInsert("created_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_finances_gym_id_date").on(t.gymId, t.transactionDate)],
);

export const gymMemberBilling = sqliteTable(
  "gym_member_billing",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    profileId: text("profile_id").notNull(),
    amount: real("amount").notNull(),
    currency: text("currency").notNull().default("USD"),
    period: text("period").notNull().default("monthly"),
    cycleStart: text("cycle_start").notNull(),
    paidThrough: text("paid_through"),
    status: text("status").notNull().default("active"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_member_billing_gym_id").on(t.gymId)],
);

export const gymServices = sqliteTable(
  "gym_services",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    name: text("name").notNull(),
    description: text("description"),
    kind: text("kind").notNull().default("individual"),
    durationMin: integer("duration_min").notNull(),
    price: real("price").notNull().default(0),
    currency: text("currency").notNull().default("USD"),
    capacity: integer("capacity").notNull().default(1),
    color: text("color"),
    active: flag("active").notNull().default(true),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [index("idx_gym_services_gym_id").on(t.gymId)],
);

export const gymServicePractitioners = sqliteTable(
  "gym_service_practitioners",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    serviceId: text("service_id").notNull(),
    practitionerId: text("practitioner_id").notNull(),
    createdAt: nowOnInsert("created_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_service_practitioners_service_id").on(t.serviceId)],
);

export const gymPractitionerAvailability = sqliteTable(
  "gym_practitioner_availability",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    practitionerId: text("practitioner_id").notNull(),
    weekday: integer("weekday").notNull(),
    startTime: text("start_time").notNull(),
    endTime: text("end_time").notNull(),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_practitioner_availability_practitioner").on(t.practitionerId)],
);

export const gymPractitionerTimeOff = sqliteTable(
  "gym_practitioner_time_off",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    practitionerId: text("practitioner_id").notNull(),
    startsAt: instant("starts_at").notNull(),
    endsAt: instant("ends_at").notNull(),
    reason: text("reason"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_practitioner_time_off_practitioner").on(t.practitionerId, t.startsAt)],
);

export const gymServicePatients = sqliteTable(
  "gym_service_patients",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    profileId: text("profile_id"),
    fullName: text("full_name"),
    phone: text("phone"),
    email: text("email"),
    notes: text("notes"),
    createdBy: text("created_by"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [index("idx_gym_service_patients_gym_id").on(t.gymId)],
);

export const gymServicePatientNotes = sqliteTable(
  "gym_service_patient_notes",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    patientId: text("patient_id").notNull(),
    authorId: text("author_id").notNull(),
    body: text("body").notNull(),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
    deletedAt: deletedAt(),
  },
  (t) => [index("idx_gym_service_patient_notes_patient").on(t.patientId, t.authorId)],
);

export const gymServicePatientConsents = sqliteTable(
  "gym_service_patient_consents",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    patientId: text("patient_id").notNull(),
    recordedBy: text("recorded_by"),
    recordedAt: nowOnInsert("recorded_at"),
    formReference: text("form_reference"),
    revokedAt: instant("revoked_at"),
    revokedBy: text("revoked_by"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
    pendingSync: pendingSync(),
  },
  (t) => [index("idx_gym_service_patient_consents_patient").on(t.patientId)],
);

export const gymServiceAppointments = sqliteTable(
  "gym_service_appointments",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    serviceId: text("service_id").notNull(),
    practitionerId: text("practitioner_id").notNull(),
    startsAt: instant("starts_at").notNull(),
    endsAt: instant("ends_at").notNull(),
    capacity: integer("capacity").notNull().default(1),
    price: real("price").notNull().default(0),
    currency: text("currency").notNull().default("USD"),
    status: text("status").notNull().default("scheduled"),
    location: text("location"),
    createdBy: text("created_by"),
    cancelledAt: instant("cancelled_at"),
    cancelledBy: text("cancelled_by"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
  },
  (t) => [index("idx_gym_service_appointments_gym_starts").on(t.gymId, t.startsAt)],
);

export const gymServiceAttendees = sqliteTable(
  "gym_service_attendees",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    appointmentId: text("appointment_id").notNull(),
    patientId: text("patient_id").notNull(),
    status: text("status").notNull().default("booked"),
    bookedBy: text("booked_by"),
    bookedAt: nowOnInsert("booked_at"),
    cancelledAt: instant("cancelled_at"),
    cancelledBy: text("cancelled_by"),
    packId: text("pack_id"),
    financeId: text("finance_id"),
    paidAt: instant("paid_at"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
  },
  (t) => [
    index("idx_gym_service_attendees_appointment").on(t.appointmentId),
    index("idx_gym_service_attendees_patient").on(t.patientId, t.status),
  ],
);

export const gymServicePacks = sqliteTable(
  "gym_service_packs",
  {
    id: id(),
    gymId: text("gym_id").notNull(),
    patientId: text("patient_id").notNull(),
    serviceId: text("service_id"),
    sessionsTotal: integer("sessions_total").notNull(),
    sessionsUsed: integer("sessions_used").notNull().default(0),
    price: real("price").notNull().default(0),
    currency: text("currency").notNull().default("USD"),
    expiresOn: text("expires_on"),
    financeId: text("finance_id"),
    paidAt: instant("paid_at"),
    soldBy: text("sold_by"),
    createdAt: nowOnInsert("created_at"),
    updatedAt: nowOnInsert("updated_at"),
    syncedAt: syncedAt(),
  },
  (t) => [index("idx_gym_service_packs_patient").on(t.patientId)],
);

// Declared so the drift check requires it; the queue itself uses raw SQL in epoch milliseconds.
export const syncRpcQueue = sqliteTable(
  "sync_rpc_queue",
  {
    id: id(),
    fn: text("fn").notNull(),
    args: text("args").notNull(),
    enqueuedAt: nowOnInsert("enqueued_at"),
    retryCount: integer("retry_count").notNull().default(0),
    status: text("status").notNull().default("pending"),
    lastError: text("last_error"),
  },
  (t) => [
    index("idx_sync_rpc_queue_enqueued_at").on(t.enqueuedAt),
    index("idx_sync_rpc_queue_status").on(t.status),
  ],
);

export const routinesRelations = relations(routines, ({ many }) => ({
  routineDays: many(routineDays),
}));

export const routineDaysRelations = relations(routineDays, ({ one, many }) => ({
  routine: one(routines, { fields: [routineDays.routineId], references: [routines.id] }),
  exercises: many(exercises),
}));

export const exercisesRelations = relations(exercises, ({ one, many }) => ({
  routineDay: one(routineDays, { fields: [exercises.routineDayId], references: [routineDays.id] }),
  exerciseSets: many(exerciseSets),
}));

export const exerciseSetsRelations = relations(exerciseSets, ({ one }) => ({
  exercise: one(exercises, { fields: [exerciseSets.exerciseId], references: [exercises.id] }),
}));

export const gymClassTemplatesRelations = relations(gymClassTemplates, ({ many }) => ({
  instances: many(gymClassInstances),
}));

export const gymClassInstancesRelations = relations(gymClassInstances, ({ one, many }) => ({
  template: one(gymClassTemplates, {
    fields: [gymClassInstances.templateId],
    references: [gymClassTemplates.id],
  }),
  bookings: many(gymClassBookings),
}));

export const gymClassBookingsRelations = relations(gymClassBookings, ({ one }) => ({
  instance: one(gymClassInstances, {
    fields: [gymClassBookings.instanceId],
    references: [gymClassInstances.id],
  }),
}));

export const gymFinancesRelations = relations(gymFinances, ({ one }) => ({
  category: one(financeCategories, {
    fields: [gymFinances.categoryId],
    references: [financeCategories.id],
  }),
}));
