// The front-end's own copy of the local schema. Either this script or a native migration can be the
// first to create a table on an install, so every shared table has the same shape in both.
// Comments here must not contain a semicolon: the text is split on it.
export const BOOTSTRAP_DDL = `
-- Core mirror tables
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  full_name TEXT,
  role TEXT,
  avatar_url TEXT,
  phone TEXT,
  language TEXT NOT NULL DEFAULT 'en',
  notification_prefs TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

-- timezone and practitioners_can_collect_payments come from the added-column list only
CREATE TABLE IF NOT EXISTS gyms (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT,
  description TEXT,
  logo_url TEXT,
  address TEXT,
  city TEXT,
  country TEXT,
  phone TEXT,
  email TEXT,
  currency TEXT NOT NULL DEFAULT 'USD',
  is_public INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

-- invited_email comes from the added-column list only
CREATE TABLE IF NOT EXISTS gym_memberships (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  role TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  joined_at INTEGER NOT NULL,
  expires_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_invite_codes (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  code TEXT NOT NULL,
  created_by TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  max_uses INTEGER,
  current_uses INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS professional_clients (
  id TEXT PRIMARY KEY,
  professional_id TEXT NOT NULL,
  client_id TEXT NOT NULL,
  gym_id TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  service_type TEXT NOT NULL DEFAULT 'training',
  share_cross_data INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS gym_class_templates (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  day_of_week INTEGER NOT NULL,
  start_time TEXT NOT NULL,
  duration_min INTEGER NOT NULL,
  instructor_id TEXT,
  instructor_name TEXT,
  location TEXT,
  max_capacity INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  class_type TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_class_instances (
  id TEXT PRIMARY KEY,
  template_id TEXT,
  gym_id TEXT NOT NULL,
  name TEXT NOT NULL,
  date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  duration_min INTEGER NOT NULL,
  instructor_id TEXT,
  instructor_name TEXT,
  location TEXT,
  max_capacity INTEGER,
  status TEXT NOT NULL DEFAULT 'scheduled',
  notes TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_class_bookings (
  id TEXT PRIMARY KEY,
  instance_id TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  status TEXT NOT NULL,
  booked_at INTEGER NOT NULL,
  cancelled_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS routines (
  id TEXT PRIMARY KEY,
  trainer_id TEXT NOT NULL,
  client_id TEXT,
  gym_id TEXT,
  name TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 0,
  is_template INTEGER NOT NULL DEFAULT 0,
  created_as_gym_admin INTEGER NOT NULL DEFAULT 0,
  progression_type TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

-- "order" is an SQL keyword and is always written quoted
CREATE TABLE IF NOT EXISTS routine_days (
  id TEXT PRIMARY KEY,
  routine_id TEXT NOT NULL,
  day_name TEXT NOT NULL,
  weekday INTEGER,
  "order" INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

-- target_rpe comes from the added-column list only
CREATE TABLE IF NOT EXISTS exercises (
  id TEXT PRIMARY KEY,
  routine_day_id TEXT NOT NULL,
  name TEXT NOT NULL,
  youtube_url TEXT,
  sets INTEGER NOT NULL,
  reps TEXT NOT NULL,
  weight TEXT,
  rest_seconds INTEGER,
  notes TEXT,
  "order" INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

-- its index is created by the native migration alone
CREATE TABLE IF NOT EXISTS exercise_sets (
  id TEXT PRIMARY KEY,
  exercise_id TEXT NOT NULL,
  set_number INTEGER NOT NULL,
  reps TEXT NOT NULL,
  target_weight TEXT,
  target_rpe INTEGER,
  rest_seconds INTEGER,
  set_type TEXT NOT NULL DEFAULT 'working',
  notes TEXT,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS finance_categories (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS gym_finances (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  category_id TEXT NOT NULL,
  amount REAL NOT NULL,
  currency TEXT NOT NULL DEFAULT 'USD',
  description TEXT,
  client_id TEXT,
  recorded_by TEXT NOT NULL,
  transaction_date TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'manual',
  created_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_member_billing (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  amount REAL NOT NULL,
  currency TEXT NOT NULL DEFAULT 'USD',
  period TEXT NOT NULL DEFAULT 'monthly',
  cycle_start TEXT NOT NULL,
  paid_through TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

-- Queue of server-function calls, times in epoch milliseconds
CREATE TABLE IF NOT EXISTS sync_rpc_queue (
  id TEXT PRIMARY KEY,
  fn TEXT NOT NULL,
  args TEXT NOT NULL,
  enqueued_at INTEGER NOT NULL,
  retry_count INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  last_error TEXT
);

-- Notification inbox, times in epoch milliseconds
CREATE TABLE IF NOT EXISTS notification_inbox (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  type TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  received_at INTEGER NOT NULL,
  read_at INTEGER
);

CREATE INDEX IF NOT EXISTS idx_notification_inbox_user_received ON notification_inbox (user_id, received_at);

CREATE TABLE IF NOT EXISTS notification_backfill_cursor (
  user_id TEXT PRIMARY KEY,
  cursor_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS local_meta (
  key TEXT PRIMARY KEY,
  value TEXT
);

-- Services catalogue, patients and the read mirrors of appointments, attendees and packs
CREATE TABLE IF NOT EXISTS gym_services (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  kind TEXT NOT NULL DEFAULT 'individual',
  duration_min INTEGER NOT NULL,
  price REAL NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'USD',
  capacity INTEGER NOT NULL DEFAULT 1,
  color TEXT,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS gym_service_practitioners (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  service_id TEXT NOT NULL,
  practitioner_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_practitioner_availability (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  practitioner_id TEXT NOT NULL,
  weekday INTEGER NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_practitioner_time_off (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  practitioner_id TEXT NOT NULL,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_service_patients (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  profile_id TEXT,
  full_name TEXT,
  phone TEXT,
  email TEXT,
  notes TEXT,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS gym_service_patient_notes (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  author_id TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_service_patient_consents (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  recorded_by TEXT,
  recorded_at INTEGER NOT NULL,
  form_reference TEXT,
  revoked_at INTEGER,
  revoked_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS gym_service_appointments (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  service_id TEXT NOT NULL,
  practitioner_id TEXT NOT NULL,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  capacity INTEGER NOT NULL DEFAULT 1,
  price REAL NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'USD',
  status TEXT NOT NULL DEFAULT 'scheduled',
  location TEXT,
  created_by TEXT,
  cancelled_at INTEGER,
  cancelled_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_service_attendees (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  appointment_id TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'booked',
  booked_by TEXT,
  booked_at INTEGER NOT NULL,
  cancelled_at INTEGER,
  cancelled_by TEXT,
  pack_id TEXT,
  finance_id TEXT,
  paid_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER
);

CREATE TABLE IF NOT EXISTS gym_service_packs (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  service_id TEXT,
  sessions_total INTEGER NOT NULL,
  sessions_used INTEGER NOT NULL DEFAULT 0,
  price REAL NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'USD',
  expires_on TEXT,
  finance_id TEXT,
  paid_at INTEGER,
  sold_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER
);

CREATE INDEX IF NOT EXISTS idx_gym_services_gym_id ON gym_services (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_service_practitioners_service_id ON gym_service_practitioners (service_id);
CREATE INDEX IF NOT EXISTS idx_gym_practitioner_availability_practitioner ON gym_practitioner_availability (practitioner_id);
CREATE INDEX IF NOT EXISTS idx_gym_practitioner_time_off_practitioner ON gym_practitioner_time_off (practitioner_id, starts_at);
CREATE INDEX IF NOT EXISTS idx_gym_service_patients_gym_id ON gym_service_patients (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_service_patient_notes_patient ON gym_service_patient_notes (patient_id, author_id);
CREATE INDEX IF NOT EXISTS idx_gym_service_patient_consents_patient ON gym_service_patient_consents (patient_id);
CREATE INDEX IF NOT EXISTS idx_gym_service_appointments_gym_starts ON gym_service_appointments (gym_id, starts_at);
CREATE INDEX IF NOT EXISTS idx_gym_service_attendees_appointment ON gym_service_attendees (appointment_id);
CREATE INDEX IF NOT EXISTS idx_gym_service_attendees_patient ON gym_service_attendees (patient_id, status);
CREATE INDEX IF NOT EXISTS idx_gym_service_packs_patient ON gym_service_packs (patient_id);

-- Per-row push attempts and dead letters, kept beside the synced tables rather than as columns on each
CREATE TABLE IF NOT EXISTS sync_dead_letters (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  dead_at INTEGER,
  PRIMARY KEY (table_name, row_id)
);

CREATE INDEX IF NOT EXISTS idx_sync_dead_letters_dead ON sync_dead_letters (table_name, dead_at);

-- The server's last-known values of rows with a local change, kept for the push
CREATE TABLE IF NOT EXISTS sync_push_bases (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  base TEXT NOT NULL,
  PRIMARY KEY (table_name, row_id)
);

-- Local changes dropped because the server no longer shows their row, with what they named, until dismissed
CREATE TABLE IF NOT EXISTS sync_removed_rows (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  label TEXT,
  removed_at INTEGER NOT NULL,
  PRIMARY KEY (table_name, row_id)
);

CREATE INDEX IF NOT EXISTS idx_sync_rpc_queue_enqueued_at ON sync_rpc_queue (enqueued_at);
CREATE INDEX IF NOT EXISTS idx_sync_rpc_queue_status ON sync_rpc_queue (status);

-- Core indexes, in the order of the first native migration
CREATE INDEX IF NOT EXISTS idx_gym_memberships_gym_id ON gym_memberships (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_memberships_profile_id ON gym_memberships (profile_id);
CREATE INDEX IF NOT EXISTS idx_gym_invite_codes_gym_id ON gym_invite_codes (gym_id);
CREATE INDEX IF NOT EXISTS idx_professional_clients_professional_id ON professional_clients (professional_id);
CREATE INDEX IF NOT EXISTS idx_professional_clients_gym_id ON professional_clients (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_class_templates_gym_id ON gym_class_templates (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_class_instances_gym_id_date ON gym_class_instances (gym_id, date);
CREATE INDEX IF NOT EXISTS idx_gym_class_bookings_instance_id ON gym_class_bookings (instance_id);
CREATE INDEX IF NOT EXISTS idx_routines_gym_id ON routines (gym_id);
CREATE INDEX IF NOT EXISTS idx_routine_days_routine_id ON routine_days (routine_id);
CREATE INDEX IF NOT EXISTS idx_exercises_routine_day_id ON exercises (routine_day_id);
CREATE INDEX IF NOT EXISTS idx_finance_categories_gym_id ON finance_categories (gym_id);
CREATE INDEX IF NOT EXISTS idx_gym_finances_gym_id_date ON gym_finances (gym_id, transaction_date);
CREATE INDEX IF NOT EXISTS idx_gym_member_billing_gym_id ON gym_member_billing (gym_id);
`;

/** Columns added to tables that older installs created without them; each fails harmlessly once present. */
export const ADDITIVE_MIGRATIONS: readonly string[] = [
  "ALTER TABLE gyms ADD COLUMN currency TEXT NOT NULL DEFAULT 'USD'",
  "ALTER TABLE gym_finances ADD COLUMN source TEXT NOT NULL DEFAULT 'manual'",
  "ALTER TABLE gyms ADD COLUMN timezone TEXT NOT NULL DEFAULT 'America/Argentina/Buenos_Aires'",
  "ALTER TABLE exercises ADD COLUMN target_rpe INTEGER",
  "ALTER TABLE gym_class_templates ADD COLUMN instructor_name TEXT",
  "ALTER TABLE gym_class_instances ADD COLUMN instructor_name TEXT",
  "ALTER TABLE gyms ADD COLUMN practitioners_can_collect_payments INTEGER NOT NULL DEFAULT 0",
  "ALTER TABLE gym_memberships ADD COLUMN invited_email TEXT",
];

/** Statements of a script split on ";", trimmed, empty pieces dropped. */
export function splitSqlScript(script: string): string[] {
  return script
    .split(";")
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0);
}
