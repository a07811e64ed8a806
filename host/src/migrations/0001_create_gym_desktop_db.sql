-- First schema of the local mirror: the core gym, people, class, routine and
-- money tables, each mirroring its server table column for column, plus the
-- indexes the screens filter on.
-- Never edit this file: the SQL plugin checksums applied migrations, and
-- columns added later come from the front-end's list of added columns.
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
  is_public INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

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

CREATE TABLE IF NOT EXISTS routine_days (
  id TEXT PRIMARY KEY,
  routine_id TEXT NOT NULL,
  day_name TEXT NOT NULL,
  "order" INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);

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
