/** Records of the signed-in context and their mapping from backend rows. */

export type NotificationPrefs = Record<string, boolean>;

export interface Profile {
  id: string;
  email: string;
  fullName?: string;
  role?: string;
  avatarUrl?: string;
  phone?: string;
  language?: string;
  notificationPrefs: NotificationPrefs;
  createdAt: string;
  updatedAt: string;
}

export interface Gym {
  id: string;
  name: string;
  slug?: string;
  description?: string;
  logoUrl?: string;
  address?: string;
  city?: string;
  country?: string;
  phone?: string;
  email?: string;
  currency: string;
  timezone?: string;
  practitionersCanCollectPayments: boolean;
  isPublic: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface Membership {
  id: string;
  gymId: string;
  profileId: string;
  role: string;
  status: string;
  joinedAt: string;
  expiresAt?: string;
  createdAt: string;
  updatedAt: string;
}

export type ServerRow = Record<string, unknown>;

// A null column reads as an absent field.
function optional<T>(value: unknown): T | undefined {
  return value === null || value === undefined ? undefined : (value as T);
}

export function mapServerProfile(row: ServerRow): Profile {
  const prefs = row.notification_prefs;
  return {
    id: row.id as string,
    email: row.email as string,
    fullName: optional(row.full_name),
    role: optional(row.role),
    avatarUrl: optional(row.avatar_url),
    phone: optional(row.phone),
    language: optional(row.language),
    notificationPrefs: prefs === null || prefs === undefined ? {} : (prefs as NotificationPrefs),
    createdAt: row.created_at as string,
    updatedAt: row.updated_at as string,
  };
}

export function mapServerGym(row: ServerRow): Gym {
  return {
    id: row.id as string,
    name: row.name as string,
    slug: optional(row.slug),
    description: optional(row.description),
    logoUrl: optional(row.logo_url),
    address: optional(row.address),
    city: optional(row.city),
    country: optional(row.country),
    phone: optional(row.phone),
    email: optional(row.email),
    currency: row.currency as string,
    timezone: optional(row.timezone),
    practitionersCanCollectPayments: row.practitioners_can_collect_payments === null || row.practitioners_can_collect_payments === undefined
      ? false
      : (row.practitioners_can_collect_payments as boolean),
    isPublic: row.is_public as boolean,
    createdAt: row.created_at as string,
    updatedAt: row.updated_at as string,
  };
}

export function mapServerMembership(row: ServerRow): Membership {
  return {
    id: row.id as string,
    gymId: row.gym_id as string,
    profileId: row.profile_id as string,
    role: row.role as string,
    status: row.status as string,
    joinedAt: row.joined_at as string,
    expiresAt: optional(row.expires_at),
    createdAt: row.created_at as string,
    updatedAt: row.updated_at as string,
  };
}

/** A profile as the mirror holds it: no notification preferences, and a role always set. */
export type MirrorProfile = Omit<Profile, "notificationPrefs"> & { role: string };

/** The fields of a mirror `profiles` row that a `MirrorProfile` is made of. */
export interface MirrorProfileRow {
  id: string;
  email: string;
  fullName: string | null;
  role: string | null;
  avatarUrl: string | null;
  phone: string | null;
  language: Profile["language"];
  createdAt: Date;
  updatedAt: Date | null;
}

export function mirrorProfile(row: MirrorProfileRow): MirrorProfile {
  const createdAt = row.createdAt.toISOString();
  return {
    id: row.id,
    email: row.email,
    fullName: optional(row.fullName),
    role: row.role ?? "client",
    avatarUrl: optional(row.avatarUrl),
    phone: optional(row.phone),
    language: row.language,
    createdAt,
    updatedAt: row.updatedAt ? row.updatedAt.toISOString() : createdAt,
  };
}

