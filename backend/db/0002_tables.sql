-- Server tables: the desktop mirror's tables without its bookkeeping columns, plus server-only tables.
-- Foreign keys only where a missing parent cannot happen through a client write (or where a
-- row-level check refuses first), so a push is never refused with a code that retries forever.

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text not null,
  full_name text,
  role text,
  avatar_url text,
  phone text,
  language text not null default 'en',
  notification_prefs jsonb not null default '{}'::jsonb,
  last_seen_on date,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.gyms (
  id uuid primary key default gen_random_uuid(),
  name text not null check (length(btrim(name)) > 0),
  slug text unique,
  description text,
  logo_url text,
  address text,
  city text,
  country text,
  phone text,
  email text,
  currency text not null default 'USD' check (currency ~ '^[A-Z]{3}$'),
  is_public boolean not null default false,
  timezone text default 'America/Argentina/Buenos_Aires',
  practitioners_can_collect_payments boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.gym_memberships (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  profile_id uuid not null,
  role text not null check (role in ('owner', 'admin', 'practitioner', 'trainer', 'nutritionist', 'client')),
  status text not null default 'pending' check (status in ('pending', 'active', 'inactive')),
  joined_at timestamptz not null default now(),
  expires_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (gym_id, profile_id, role)
);
create index idx_gym_memberships_gym_id on public.gym_memberships (gym_id);
create index idx_gym_memberships_profile_id on public.gym_memberships (profile_id);
create unique index gym_memberships_one_active_owner on public.gym_memberships (gym_id)
  where role = 'owner' and status = 'active';

create table public.gym_invite_codes (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  code text not null,
  created_by uuid not null,
  expires_at timestamptz not null,
  max_uses integer check (max_uses is null or max_uses > 0),
  current_uses integer not null default 0,
  created_at timestamptz not null default now()
);
create index idx_gym_invite_codes_gym_id on public.gym_invite_codes (gym_id);

create table public.professional_clients (
  id uuid primary key default gen_random_uuid(),
  professional_id uuid not null,
  client_id uuid not null,
  gym_id uuid references public.gyms (id) on delete cascade,
  status text not null default 'pending',
  service_type text not null default 'training',
  share_cross_data boolean not null default true,
  invited_at timestamptz not null default now(),
  accepted_at timestamptz
);
create index idx_professional_clients_gym_id on public.professional_clients (gym_id);

create table public.gym_class_templates (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  name text not null,
  description text,
  day_of_week integer not null check (day_of_week between 0 and 6),
  start_time text not null,
  duration_min integer not null check (duration_min > 0),
  instructor_id uuid,
  instructor_name text,
  location text,
  max_capacity integer,
  is_active boolean not null default true,
  class_type text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_class_templates_gym_id on public.gym_class_templates (gym_id);

create table public.gym_class_instances (
  id uuid primary key default gen_random_uuid(),
  template_id uuid,
  gym_id uuid not null references public.gyms (id) on delete cascade,
  name text not null,
  date date not null,
  start_time text not null,
  duration_min integer not null check (duration_min > 0),
  instructor_id uuid,
  instructor_name text,
  location text,
  max_capacity integer,
  status text not null default 'scheduled' check (status in ('scheduled', 'cancelled', 'completed')),
  notes text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_class_instances_gym_id_date on public.gym_class_instances (gym_id, date);

create table public.gym_class_bookings (
  id uuid primary key default gen_random_uuid(),
  instance_id uuid not null references public.gym_class_instances (id) on delete cascade,
  profile_id uuid not null,
  status text not null check (status in ('booked', 'cancelled', 'attended', 'no_show')),
  booked_at timestamptz not null default now(),
  cancelled_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_class_bookings_instance_id on public.gym_class_bookings (instance_id);

create table public.routines (
  id uuid primary key default gen_random_uuid(),
  trainer_id uuid not null,
  client_id uuid,
  gym_id uuid references public.gyms (id) on delete cascade,
  name text not null,
  is_active boolean not null default false,
  is_template boolean not null default false,
  created_as_gym_admin boolean not null default false,
  progression_type text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_routines_gym_id on public.routines (gym_id);

create table public.routine_days (
  id uuid primary key default gen_random_uuid(),
  routine_id uuid not null references public.routines (id) on delete cascade,
  day_name text not null,
  weekday integer check (weekday between 0 and 6),
  "order" integer not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_routine_days_routine_id on public.routine_days (routine_id);

create table public.exercises (
  id uuid primary key default gen_random_uuid(),
  routine_day_id uuid not null references public.routine_days (id) on delete cascade,
  name text not null,
  youtube_url text,
  sets integer not null,
  reps text not null,
  weight text,
  rest_seconds integer,
  target_rpe integer,
  notes text,
  "order" integer not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_exercises_routine_day_id on public.exercises (routine_day_id);

create table public.exercise_sets (
  id uuid primary key default gen_random_uuid(),
  exercise_id uuid not null references public.exercises (id) on delete cascade,
  set_number integer not null,
  reps text,
  target_reps integer not null default 0,
  target_weight text,
  target_rpe integer,
  rest_seconds integer,
  set_type text not null default 'working',
  notes text
);
create index idx_exercise_sets_exercise_id on public.exercise_sets (exercise_id);

create table public.finance_categories (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  name text not null,
  type text not null check (type in ('income', 'expense')),
  is_default boolean not null default false,
  sort_order integer not null default 0,
  archived boolean not null default false,
  created_at timestamptz not null default now()
);
create index idx_finance_categories_gym_id on public.finance_categories (gym_id);

create table public.gym_finances (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  category_id uuid not null,
  amount numeric not null check (amount >= 0 and amount <= 1000000000),
  currency text not null default 'USD',
  description text,
  client_id uuid,
  recorded_by uuid not null,
  transaction_date date not null,
  source text not null default 'manual',
  created_at timestamptz not null default now()
);
create index idx_gym_finances_gym_id_date on public.gym_finances (gym_id, transaction_date);

create table public.gym_member_billing (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  profile_id uuid not null,
  amount numeric not null check (amount >= 0 and amount <= 1000000000),
  currency text not null default 'USD',
  period text not null default 'monthly' check (period in ('weekly', 'monthly', 'quarterly', 'yearly')),
  cycle_start date not null,
  paid_through date,
  status text not null default 'active' check (status in ('active', 'paused')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_member_billing_gym_id on public.gym_member_billing (gym_id);

-- A replayed payment call finds its key here and applies nothing.
create table public.payment_idempotency_keys (
  key uuid primary key,
  function_name text not null,
  created_by uuid,
  created_at timestamptz not null default now()
);

create table public.gym_invites (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  email text not null,
  role text not null check (role in ('admin', 'trainer', 'practitioner', 'client')),
  token text not null unique,
  invited_by uuid,
  expires_at timestamptz not null,
  accepted_at timestamptz,
  send_count integer not null default 1,
  last_sent_at timestamptz not null default now(),
  created_at timestamptz not null default now()
);
create index idx_gym_invites_gym_id on public.gym_invites (gym_id);

create table public.notifications (
  id uuid primary key default gen_random_uuid(),
  profile_id uuid not null references public.profiles (id) on delete cascade,
  type text not null,
  data jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index idx_notifications_profile_created on public.notifications (profile_id, created_at);

-- Services.
create table public.gym_services (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  name text not null,
  description text,
  kind text not null default 'individual' check (kind in ('individual', 'group')),
  duration_min integer not null check (duration_min > 0),
  price numeric not null default 0 check (price >= 0),
  currency text not null default 'USD',
  capacity integer not null default 1 check (capacity > 0),
  color text,
  active boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_services_gym_id on public.gym_services (gym_id);

create table public.gym_service_practitioners (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  service_id uuid not null,
  practitioner_id uuid not null,
  created_at timestamptz not null default now()
);
create index idx_gym_service_practitioners_service_id on public.gym_service_practitioners (service_id);

create table public.gym_practitioner_availability (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  practitioner_id uuid not null,
  weekday integer not null check (weekday between 0 and 6),
  start_time time not null,
  end_time time not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  check (end_time > start_time)
);
create index idx_gym_practitioner_availability_practitioner on public.gym_practitioner_availability (practitioner_id);

create table public.gym_practitioner_time_off (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  practitioner_id uuid not null,
  starts_at timestamptz not null,
  ends_at timestamptz not null,
  reason text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  check (ends_at > starts_at)
);
create index idx_gym_practitioner_time_off_practitioner on public.gym_practitioner_time_off (practitioner_id, starts_at);

create table public.gym_service_patients (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  profile_id uuid,
  full_name text,
  phone text,
  email text,
  notes text,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_service_patients_gym_id on public.gym_service_patients (gym_id);

create table public.gym_service_patient_notes (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  patient_id uuid not null,
  author_id uuid not null,
  body text not null check (length(body) between 1 and 5000),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_service_patient_notes_patient on public.gym_service_patient_notes (patient_id, author_id);

create table public.gym_service_patient_consents (
  id uuid primary key default gen_random_uuid(),
  gym_id uuid not null references public.gyms (id) on delete cascade,
  patient_id uuid not null,
  recorded_by uuid,
  recorded_at timestamptz not null default now(),
  form_reference text check (form_reference is null or length(form_reference) <= 200),
  revoked_at timestamptz,
  revoked_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_service_patient_consents_patient on public.gym_service_patient_consents (patient_id);

create table public.gym_service_appointments (
  id uuid primary key,
  gym_id uuid not null references public.gyms (id) on delete cascade,
  service_id uuid not null,
  practitioner_id uuid not null,
  starts_at timestamptz not null,
  ends_at timestamptz not null,
  capacity integer not null default 1,
  price numeric not null default 0,
  currency text not null default 'USD',
  status text not null default 'scheduled',
  location text,
  created_by uuid,
  cancelled_at timestamptz,
  cancelled_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  check (ends_at > starts_at),
  -- Two live sessions of one practitioner never overlap (SQLSTATE 23P01).
  constraint gym_service_appointments_no_overlap exclude using gist (
    practitioner_id with =, tstzrange(starts_at, ends_at) with &&) where (status <> 'cancelled')
);
create index idx_gym_service_appointments_gym_starts on public.gym_service_appointments (gym_id, starts_at);

create table public.gym_service_attendees (
  id uuid primary key,
  gym_id uuid not null references public.gyms (id) on delete cascade,
  appointment_id uuid not null references public.gym_service_appointments (id) on delete cascade,
  patient_id uuid not null,
  status text not null default 'booked' check (status in ('booked', 'cancelled', 'attended', 'no_show')),
  booked_by uuid,
  booked_at timestamptz not null default now(),
  cancelled_at timestamptz,
  cancelled_by uuid,
  pack_id uuid,
  finance_id uuid,
  paid_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_service_attendees_appointment on public.gym_service_attendees (appointment_id);
create index idx_gym_service_attendees_patient on public.gym_service_attendees (patient_id, status);

create table public.gym_service_packs (
  id uuid primary key,
  gym_id uuid not null references public.gyms (id) on delete cascade,
  patient_id uuid not null,
  service_id uuid,
  sessions_total integer not null check (sessions_total > 0),
  sessions_used integer not null default 0,
  price numeric not null default 0,
  currency text not null default 'USD',
  expires_on date,
  finance_id uuid,
  paid_at timestamptz,
  sold_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_gym_service_packs_patient on public.gym_service_packs (patient_id);
