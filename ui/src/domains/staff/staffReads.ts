/** Mirror reads of the staff roster: memberships, profiles and the two workload counts. */
import { and, asc, eq, inArray, isNotNull, isNull, or } from "drizzle-orm";
import { gymClassTemplates, gymMemberships, localDb, profiles, professionalClients } from "../../lib/db";
import { mirrorProfile } from "../../backend/mappers";
import { mapMirrorMembership } from "../../session/gym/gymStore";
import { getDeadLetteredRows } from "../../sync/push/pendingRows";
import { invitedProfile, ROSTER_ROLES, type StaffMember, type StaffProfile } from "./staffRoster";

type MirrorProfileRow = typeof profiles.$inferSelect;

export interface StaffRoster {
  staff: StaffMember[];
  owner: StaffMember | null;
}

// Bound parameters per statement stay far below SQLite's limit.
const ID_CHUNK = 500;

function chunks<T>(items: readonly T[]): T[][] {
  const out: T[][] = [];
  for (let at = 0; at < items.length; at += ID_CHUNK) out.push(items.slice(at, at + ID_CHUNK));
  return out;
}


export const mapMirrorStaffProfile: (row: MirrorProfileRow) => StaffProfile = mirrorProfile;

/** Removals the server refused for good: their tombstones stand for memberships that still exist. */
async function refusedRemovalIds(): Promise<string[]> {
  const given = await getDeadLetteredRows();
  return given.filter((entry) => entry.table === "gym_memberships").map((entry) => entry.rowId);
}

function countBy(values: readonly (string | null)[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const value of values) if (value) counts.set(value, (counts.get(value) ?? 0) + 1);
  return counts;
}

export async function readStaffRoster(gymId: string): Promise<StaffRoster> {
  const refused = await refusedRemovalIds();
  const visible = refused.length > 0
    ? or(isNull(gymMemberships.deletedAt), and(isNotNull(gymMemberships.deletedAt), inArray(gymMemberships.id, refused)))
    : isNull(gymMemberships.deletedAt);
  const rows = await localDb
    .select()
    .from(gymMemberships)
    .where(and(eq(gymMemberships.gymId, gymId), inArray(gymMemberships.role, [...ROSTER_ROLES]), visible))
    .orderBy(asc(gymMemberships.joinedAt), asc(gymMemberships.id));
  if (rows.length === 0) return { staff: [], owner: null };

  const ownerRow = rows.find((row) => row.role === "owner" && row.status === "active") ?? null;
  const staffRows = rows.filter((row) => row.role !== "owner");
  const wanted = [...new Set([...staffRows.map((row) => row.profileId), ...(ownerRow ? [ownerRow.profileId] : [])])];
  const profileById = new Map<string, StaffProfile>();
  for (const ids of chunks(wanted)) {
    for (const row of await localDb.select().from(profiles).where(inArray(profiles.id, ids))) {
      profileById.set(row.id, mapMirrorStaffProfile(row));
    }
  }

  const grouped = new Map<string, ReturnType<typeof mapMirrorMembership>[]>();
  for (const row of staffRows) {
    if (!profileById.has(row.profileId)) {
      if (row.status !== "pending") continue;
      profileById.set(row.profileId, invitedProfile(row));
    }
    const list = grouped.get(row.profileId);
    if (list) list.push(mapMirrorMembership(row));
    else grouped.set(row.profileId, [mapMirrorMembership(row)]);
  }
  const ownerProfile = ownerRow ? profileById.get(ownerRow.profileId) : undefined;
  const people = [...new Set([...grouped.keys(), ...(ownerProfile ? [ownerProfile.id] : [])])];
  if (people.length === 0) return { staff: [], owner: null };

  const [assignments, templates] = await Promise.all([
    (async () => {
      const out: (string | null)[] = [];
      for (const ids of chunks(people)) {
        const found = await localDb
          .select({ professionalId: professionalClients.professionalId })
          .from(professionalClients)
          .where(
            and(
              eq(professionalClients.gymId, gymId),
              eq(professionalClients.status, "active"),
              inArray(professionalClients.professionalId, ids),
            ),
          );
        out.push(...found.map((row) => row.professionalId));
      }
      return out;
    })(),
    localDb
      .select({ instructorId: gymClassTemplates.instructorId })
      .from(gymClassTemplates)
      .where(and(eq(gymClassTemplates.gymId, gymId), eq(gymClassTemplates.isActive, true), isNull(gymClassTemplates.deletedAt))),
  ]);
  const clients = countBy(assignments);
  const classes = countBy(templates.map((row) => row.instructorId));
  const entry = (profile: StaffProfile, memberships: StaffMember["memberships"]): StaffMember => ({
    profile,
    memberships,
    assignedClientsCount: clients.get(profile.id) ?? 0,
    weeklyClassesCount: classes.get(profile.id) ?? 0,
  });

  const staff = [...grouped.entries()].map(([profileId, memberships]) => entry(profileById.get(profileId)!, memberships));
  const owner = ownerRow && ownerProfile ? entry(ownerProfile, [mapMirrorMembership(ownerRow)]) : null;
  return { staff, owner };
}
