/** Reads one gym's services data from the local mirror in one go. */
import { and, asc, eq, inArray, isNotNull, isNull, ne, or } from "drizzle-orm";
import {
  financeCategories,
  gymMemberships,
  gymPractitionerAvailability,
  gymPractitionerTimeOff,
  gymServiceAppointments,
  gymServiceAttendees,
  gymServicePacks,
  gymServicePatients,
  gymServicePractitioners,
  gymServices,
  gyms,
  localDb,
  profiles,
  type LocalDb,
} from "../../lib/db";
import { DEFAULT_GYM_TIMEZONE, isValidTimeZone } from "../../lib/time/zonedTime";
import type { ServicesSnapshot, SnapshotPerson, SnapshotStaffEntry, StaffRole } from "./servicesModel";

const STAFF_ROLES: readonly string[] = ["owner", "admin", "practitioner"];
const MEMBERSHIP_ROLES = ["owner", "admin", "practitioner", "client"];
const STAFF_STATUSES: readonly string[] = ["active", "pending"];
const DEFAULT_CURRENCY = "USD";

type MembershipRow = Pick<typeof gymMemberships.$inferSelect, "profileId" | "role" | "status"> &
  Partial<Pick<typeof gymMemberships.$inferSelect, "invitedEmail">>;

export function staffEntries(memberships: readonly MembershipRow[]): SnapshotStaffEntry[] {
  return memberships
    .filter((m) => STAFF_ROLES.includes(m.role) && STAFF_STATUSES.includes(m.status))
    .map((m) => ({
      profileId: m.profileId,
      role: m.role as StaffRole,
      status: m.status as "active" | "pending",
      ...(m.invitedEmail ? { invitedEmail: m.invitedEmail } : {}),
    }));
}

/** The zone the snapshot reads times in, and the stored one when the platform rejects it. */
export function snapshotTimezone(stored: string | null | undefined): { timezone: string; unknownTimezone: string | null } {
  if (stored === null || stored === undefined) return { timezone: DEFAULT_GYM_TIMEZONE, unknownTimezone: null };
  if (isValidTimeZone(stored)) return { timezone: stored, unknownTimezone: null };
  return { timezone: DEFAULT_GYM_TIMEZONE, unknownTimezone: stored };
}

/** The profiles the snapshot names: its staff, its active members and its patients' own accounts. */
async function readNamedProfiles(db: LocalDb, gymId: string): Promise<SnapshotPerson[]> {
  const m = gymMemberships;
  const named = db
    .select({ id: m.profileId })
    .from(m)
    .where(
      and(
        eq(m.gymId, gymId),
        isNull(m.deletedAt),
        or(and(inArray(m.role, STAFF_ROLES), inArray(m.status, STAFF_STATUSES)), and(eq(m.role, "client"), eq(m.status, "active"))),
      ),
    );
  const patientAccounts = db
    .select({ id: gymServicePatients.profileId })
    .from(gymServicePatients)
    .where(and(eq(gymServicePatients.gymId, gymId), isNotNull(gymServicePatients.profileId), ne(gymServicePatients.profileId, "")));
  return db
    .select({ id: profiles.id, fullName: profiles.fullName, email: profiles.email, phone: profiles.phone })
    .from(profiles)
    .where(or(inArray(profiles.id, named), inArray(profiles.id, patientAccounts)))
    .orderBy(asc(profiles.id));
}

export async function loadServicesSnapshot(gymId: string, db: LocalDb = localDb): Promise<ServicesSnapshot> {
  const [
    gymRows,
    services,
    assignments,
    availability,
    timeOff,
    patients,
    appointments,
    attendees,
    packs,
    memberships,
    categories,
    people,
  ] = await Promise.all([
    db
      .select({
        timezone: gyms.timezone,
        currency: gyms.currency,
        practitionersCanCollectPayments: gyms.practitionersCanCollectPayments,
      })
      .from(gyms)
      .where(eq(gyms.id, gymId)),
    db.select().from(gymServices).where(eq(gymServices.gymId, gymId)),
    db
      .select()
      .from(gymServicePractitioners)
      .where(and(eq(gymServicePractitioners.gymId, gymId), isNull(gymServicePractitioners.deletedAt))),
    db
      .select()
      .from(gymPractitionerAvailability)
      .where(and(eq(gymPractitionerAvailability.gymId, gymId), isNull(gymPractitionerAvailability.deletedAt))),
    db
      .select()
      .from(gymPractitionerTimeOff)
      .where(and(eq(gymPractitionerTimeOff.gymId, gymId), isNull(gymPractitionerTimeOff.deletedAt))),
    db.select().from(gymServicePatients).where(eq(gymServicePatients.gymId, gymId)),
    db.select().from(gymServiceAppointments).where(eq(gymServiceAppointments.gymId, gymId)),
    db.select().from(gymServiceAttendees).where(eq(gymServiceAttendees.gymId, gymId)),
    db.select().from(gymServicePacks).where(eq(gymServicePacks.gymId, gymId)),
    db
      .select({
        profileId: gymMemberships.profileId,
        role: gymMemberships.role,
        status: gymMemberships.status,
        invitedEmail: gymMemberships.invitedEmail,
      })
      .from(gymMemberships)
      .where(
        and(
          eq(gymMemberships.gymId, gymId),
          inArray(gymMemberships.role, MEMBERSHIP_ROLES),
          isNull(gymMemberships.deletedAt),
        ),
      ),
    db
      .select({ id: financeCategories.id, name: financeCategories.name, isDefault: financeCategories.isDefault })
      .from(financeCategories)
      .where(
        and(
          eq(financeCategories.gymId, gymId),
          eq(financeCategories.type, "income"),
          eq(financeCategories.archived, false),
        ),
      ),
    // Read beside the rows that name them rather than after, which would cost a round trip of its own.
    readNamedProfiles(db, gymId),
  ]);

  const gym = gymRows[0];
  const staff = staffEntries(memberships);
  const memberIds = [
    ...new Set(memberships.filter((m) => m.role === "client" && m.status === "active").map((m) => m.profileId)),
  ];
  const byId = new Map(people.map((person) => [person.id, person]));

  return {
    ...snapshotTimezone(gym?.timezone),
    currency: gym?.currency || DEFAULT_CURRENCY,
    practitionersCanCollect: gym?.practitionersCanCollectPayments === true,
    services,
    assignments,
    availability,
    timeOff,
    patients,
    appointments,
    attendees,
    packs,
    staff,
    members: memberIds.flatMap((id) => {
      const person = byId.get(id);
      return person ? [person] : [];
    }),
    profiles: people,
    incomeCategories: categories,
  };
}
