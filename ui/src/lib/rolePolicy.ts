/** Every role test of the app: what a membership role may see, open and do. */

export type Role = "owner" | "admin" | "trainer" | "nutritionist" | "practitioner" | "client";

// Roles arrive as text from rows; an unknown or absent role matches no rule.
export type RoleValue = string | null | undefined;

export const STAFF_ROLES = ["owner", "admin", "practitioner"] as const;
export const PENDING_INVITE_ROLES = ["admin", "practitioner"] as const;
export const ROLE_RANK: Readonly<Record<string, number>> = { owner: 0, admin: 1, practitioner: 2 };
const UNRANKED = 99;
export const PRACTITIONER_PATHS = ["/agenda", "/patients", "/availability", "/settings"] as const;
export const TRANSFER_TARGET_ROLES = ["admin", "trainer"] as const;

export type NavItemId =
  | "dashboard"
  | "clients"
  | "staff"
  | "classes"
  | "routines"
  | "finances"
  | "services"
  | "agenda"
  | "patients"
  | "availability";

const ADMIN_NAV: readonly NavItemId[] = [
  "dashboard",
  "clients",
  "staff",
  "classes",
  "routines",
  "finances",
  "services",
  "agenda",
  "patients",
];
const PRACTITIONER_NAV: readonly NavItemId[] = ["agenda", "patients", "availability"];

export interface DashboardWidgets {
  adminKpis: boolean;
  needsAttention: boolean;
  expiringMemberships: boolean;
}

/** English texts of the role names, under `roles.<role>`. */
export const ROLE_TEXTS_EN: Readonly<Record<`roles.${Role}`, string>> = {
  "roles.admin": "Admin",
  "roles.client": "Client",
  "roles.nutritionist": "Nutritionist",
  "roles.owner": "Owner",
  "roles.practitioner": "Practitioner",
  "roles.trainer": "Trainer",
};

export function isAdminRole(role: RoleValue): boolean {
  return role === "owner" || role === "admin";
}

export function isPractitionerRole(role: RoleValue): boolean {
  return role === "practitioner";
}

/** Mirrored tables a practitioner may change: their own schedule, and patients with their notes and consents. */
export const PRACTITIONER_TABLES = [
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patients",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
] as const;

/** Whether a membership of this role lets its holder change rows of a mirrored gym table; one's own profile always. */
export function roleMayChangeTable(role: RoleValue, table: string): boolean {
  if (table === "profiles" || isAdminRole(role)) return true;
  return isPractitionerRole(role) && (PRACTITIONER_TABLES as readonly string[]).includes(table);
}

export function navItemsForRole(role: RoleValue): NavItemId[] {
  if (isAdminRole(role)) return [...ADMIN_NAV];
  if (isPractitionerRole(role)) return [...PRACTITIONER_NAV];
  return [];
}

export function isPathUnder(path: string, base: string): boolean {
  return path === base || path.startsWith(base + "/");
}

export function isPathAllowedForRole(role: RoleValue, path: string): boolean {
  if (isAdminRole(role)) return true;
  if (isPractitionerRole(role)) return PRACTITIONER_PATHS.some((base) => isPathUnder(path, base));
  return false;
}

export function homePathForRole(role: RoleValue): string {
  return isPractitionerRole(role) ? "/agenda" : "/";
}

export function dashboardWidgetsForRole(role: RoleValue): DashboardWidgets {
  const admin = isAdminRole(role);
  return { adminKpis: admin, needsAttention: admin, expiringMemberships: admin };
}

export function canCollectPayment(
  role: RoleValue,
  userId: string | null | undefined,
  appointmentPractitionerId: string | null | undefined,
  practitionersCanCollectPayments: boolean | null | undefined,
): boolean {
  if (isAdminRole(role)) return true;
  if (!isPractitionerRole(role)) return false;
  return (
    practitionersCanCollectPayments === true &&
    typeof userId === "string" &&
    userId !== "" &&
    userId === appointmentPractitionerId
  );
}

export interface RankedMembership {
  role: RoleValue;
  joinedAt: string;
}

function rankOf(role: RoleValue): number {
  return role != null && Object.hasOwn(ROLE_RANK, role) ? ROLE_RANK[role] : UNRANKED;
}

function joinedTime(joinedAt: string): number {
  const t = Date.parse(joinedAt);
  return Number.isNaN(t) ? Number.POSITIVE_INFINITY : t;
}

export function pickPrimaryMembership<M extends RankedMembership>(memberships: readonly M[]): M | null {
  let best: M | null = null;
  for (const candidate of memberships) {
    if (best === null) {
      best = candidate;
      continue;
    }
    const byRank = rankOf(candidate.role) - rankOf(best.role);
    if (byRank < 0 || (byRank === 0 && joinedTime(candidate.joinedAt) < joinedTime(best.joinedAt))) {
      best = candidate;
    }
  }
  return best;
}

export interface TransferCandidateEntry {
  profile: { id: string };
  memberships: readonly { role: RoleValue; status: string }[];
}

export function ownershipTransferCandidates<E extends TransferCandidateEntry>(
  roster: readonly E[],
  ownProfileId: string,
): E[] {
  return roster.filter(
    (entry) =>
      entry.profile.id !== ownProfileId &&
      entry.memberships.some(
        (m) => m.status === "active" && (TRANSFER_TARGET_ROLES as readonly string[]).includes(m.role ?? ""),
      ),
  );
}
