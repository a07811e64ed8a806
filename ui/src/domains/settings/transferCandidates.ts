/** Mirror read of the gym's staff roster, for choosing who may receive the gym. */
import { and, eq, inArray, isNull } from "drizzle-orm";
import { gymMemberships, localDb, profiles, type LocalDb } from "../../lib/db";
import { ownershipTransferCandidates, TRANSFER_TARGET_ROLES } from "../../lib/rolePolicy";

export interface TransferCandidate {
  profileId: string;
  label: string;
}

interface RosterEntry {
  profile: { id: string; fullName: string | null; email: string };
  memberships: { role: string; status: string }[];
}

/** The people on an active admin or trainer membership of the gym other than the viewer, with their name (else e-mail). */
export async function readTransferCandidates(gymId: string, ownProfileId: string, db: LocalDb = localDb): Promise<TransferCandidate[]> {
  const rows = await db
    .select({
      profileId: profiles.id,
      fullName: profiles.fullName,
      email: profiles.email,
      role: gymMemberships.role,
      status: gymMemberships.status,
    })
    .from(gymMemberships)
    .innerJoin(profiles, eq(profiles.id, gymMemberships.profileId))
    .where(
      and(
        eq(gymMemberships.gymId, gymId),
        inArray(gymMemberships.role, [...TRANSFER_TARGET_ROLES]),
        isNull(gymMemberships.deletedAt),
      ),
    );
  const roster = new Map<string, RosterEntry>();
  for (const row of rows) {
    const entry = roster.get(row.profileId) ?? {
      profile: { id: row.profileId, fullName: row.fullName, email: row.email },
      memberships: [],
    };
    entry.memberships.push({ role: row.role, status: row.status });
    roster.set(row.profileId, entry);
  }
  return ownershipTransferCandidates([...roster.values()], ownProfileId)
    .map((entry) => ({ profileId: entry.profile.id, label: entry.profile.fullName?.trim() || entry.profile.email }))
    .sort((a, b) => a.label.localeCompare(b.label));
}
