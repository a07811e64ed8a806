/** Who the classes screen names: the gym's staff as instructor choices and its members by profile id. */
import { and, eq, isNull } from "drizzle-orm";
import { gymMemberships, profiles, type LocalDb } from "../../lib/db";

export interface MemberProfile {
  id: string;
  email: string;
  fullName: string | null;
}

export async function readMemberProfiles(db: LocalDb, gymId: string): Promise<Map<string, MemberProfile>> {
  const rows = await db
    .select({ id: profiles.id, email: profiles.email, fullName: profiles.fullName })
    .from(gymMemberships)
    .innerJoin(profiles, eq(profiles.id, gymMemberships.profileId))
    .where(and(eq(gymMemberships.gymId, gymId), eq(gymMemberships.role, "client"), isNull(gymMemberships.deletedAt)));
  return new Map(rows.map((row) => [row.id, { id: row.id, email: row.email, fullName: row.fullName ?? null }]));
}
