/** The gym's members as the finances screen names and offers them, read from the mirror. */
import { and, asc, desc, eq, isNull } from "drizzle-orm";
import { gymMemberships, localDb, profiles } from "../../lib/db";
import type { MemberProfile } from "./shownRows";

/** Members (role client) of the gym whose profile the mirror holds, newest joiner first. */
export async function readFinanceMembers(gymId: string): Promise<MemberProfile[]> {
  const rows = await localDb
    .select({ id: profiles.id, fullName: profiles.fullName, email: profiles.email })
    .from(gymMemberships)
    .innerJoin(profiles, eq(profiles.id, gymMemberships.profileId))
    .where(and(eq(gymMemberships.gymId, gymId), eq(gymMemberships.role, "client"), isNull(gymMemberships.deletedAt)))
    .orderBy(desc(gymMemberships.joinedAt), asc(gymMemberships.id));
  return rows.map((row) => ({ id: row.id, email: row.email, ...(row.fullName ? { fullName: row.fullName } : {}) }));
}
