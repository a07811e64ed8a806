/** An e-mail invitation as the app holds it, the roles it may carry and the product each role lands in. */

export const INVITE_ROLES = ["admin", "trainer", "practitioner", "client"] as const;
export type InviteRole = (typeof INVITE_ROLES)[number];

export const staffInviteRoles: readonly InviteRole[] = ["admin", "trainer", "practitioner"];
export const clientInviteRoles: readonly InviteRole[] = ["client"];

export type InviteProduct = "gym" | "coach";

export const INVITE_PRODUCTS: Readonly<Record<InviteRole, InviteProduct>> = {
  admin: "gym",
  trainer: "coach",
  practitioner: "gym",
  client: "coach",
};

export interface GymInvite {
  id: string;
  gymId: string;
  email: string;
  role: InviteRole;
  token: string;
  expiresAt: string;
  createdAt: string;
}

export type InviteDelivery = "sent" | "not-sent";

export function isInviteRole(value: unknown): value is InviteRole {
  return typeof value === "string" && (INVITE_ROLES as readonly string[]).includes(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : value === null || value === undefined ? "" : String(value);
}

/** The invitation of a server row; rows of any other role are hidden. */
export function toGymInvite(row: Record<string, unknown>): GymInvite | null {
  if (!isInviteRole(row.role)) {
    console.warn("[inviteStore] invite", row.id, "has unsupported role", `"${String(row.role)}"`, "— hidden");
    return null;
  }
  return {
    id: text(row.id),
    gymId: text(row.gym_id),
    email: text(row.email),
    role: row.role,
    token: text(row.token),
    expiresAt: text(row.expires_at),
    createdAt: text(row.created_at),
  };
}

/** Expired when its expiry instant is not after now; an unreadable expiry counts as expired. */
export function isInviteExpired(invite: Pick<GymInvite, "expiresAt">, nowMs: number): boolean {
  const expires = Date.parse(invite.expiresAt);
  return !Number.isFinite(expires) || expires <= nowMs;
}
