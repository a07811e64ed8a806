/** A gym's staff roster: who is on it, in which order it is shown, and what may be done to each person. */
import type { Membership, MirrorProfile } from "../../backend/mappers";

export const NON_OWNER_STAFF_ROLES = ["admin", "trainer", "practitioner"] as const;
export const ROSTER_ROLES = [...NON_OWNER_STAFF_ROLES, "owner"] as const;

/** A staff member's profile as the mirror holds it: without notification preferences. */
export type StaffProfile = MirrorProfile;

/** The pending invitation through which the gym knows someone whose profile it does not read. */
export interface Invitation {
  profileId: string;
  invitedEmail: string | null;
  createdAt: Date;
}

/** An invitee as the gym knows them until they accept: their id and the address the invitation went to. */
export function invitedProfile(invitation: Invitation): StaffProfile {
  const at = invitation.createdAt.toISOString();
  return { id: invitation.profileId, email: invitation.invitedEmail ?? "", role: "client", createdAt: at, updatedAt: at };
}

export interface StaffMember {
  profile: StaffProfile;
  /** Oldest `joinedAt` first. */
  memberships: Membership[];
  assignedClientsCount: number;
  weeklyClassesCount: number;
}

export interface StaffRowActions {
  cancelInvite: { role: string } | null;
  remove: { membershipId: string } | null;
}

/** Who is looking at the roster; without one, the actions are the roster's own. */
export interface RosterActor {
  profileId: string | null;
  /** Owners and admins manage staff. */
  canManage: boolean;
}

// An invitation made by a write that named nobody.
const NO_NAME = "—";

const NO_ACTIONS: StaffRowActions = { cancelInvite: null, remove: null };

export function mergeOwnerIntoRoster(owner: StaffMember | null, staff: readonly StaffMember[]): StaffMember[] {
  if (!owner) return [...staff];
  const ownerId = owner.profile.id;
  const sameProfile = staff.filter((entry) => entry.profile.id === ownerId);
  const merged: StaffMember = {
    ...owner,
    memberships: [...owner.memberships, ...sameProfile.flatMap((entry) => entry.memberships)],
  };
  return [merged, ...staff.filter((entry) => entry.profile.id !== ownerId)];
}

export function staffRowActions(memberships: readonly Membership[], actor?: RosterActor): StaffRowActions {
  if (memberships.some((m) => m.role === "owner")) return NO_ACTIONS;
  if (actor && !actor.canManage) return NO_ACTIONS;
  const pending = memberships.find((m) => m.status === "pending");
  if (pending) return { cancelInvite: { role: pending.role }, remove: null };
  const active = memberships.find((m) => m.status === "active");
  // Removing oneself would lock the user out of the gym they are managing.
  if (active && (!actor || active.profileId !== actor.profileId)) return { cancelInvite: null, remove: { membershipId: active.id } };
  return NO_ACTIONS;
}

export function staffDisplayName(profile: Pick<StaffProfile, "fullName" | "email">): string {
  const name = profile.fullName?.trim();
  return name || profile.email || NO_NAME;
}
