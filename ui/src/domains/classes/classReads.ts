/** The class store's reads of the local mirror: templates, weeks with seat counts, bookings, instructors. */
import { and, asc, count, desc, eq, gte, inArray, isNull, lte, notInArray } from "drizzle-orm";
import { gymClassBookings, gymClassInstances, gymClassTemplates, gymMemberships, profiles, type LocalDb } from "../../lib/db";
import { seatedBookingStatuses, type ClassBooking, type ClassInstance, type ClassTemplate } from "./classModel";
import { mapClassBooking, mapClassInstance, mapClassTemplate, type InstanceRow, type TemplateRow } from "./classRows";

// Bound parameters per statement stay far below SQLite's limit.
const ID_CHUNK = 500;
const INSTRUCTOR_ROLES = ["admin", "trainer", "practitioner"];

function chunks<T>(items: readonly T[], size = ID_CHUNK): T[][] {
  const out: T[][] = [];
  for (let at = 0; at < items.length; at += size) out.push(items.slice(at, at + size));
  return out;
}

export async function readTemplates(db: LocalDb, gymId: string): Promise<ClassTemplate[]> {
  const rows = await db
    .select()
    .from(gymClassTemplates)
    .where(and(eq(gymClassTemplates.gymId, gymId), isNull(gymClassTemplates.deletedAt)))
    .orderBy(asc(gymClassTemplates.dayOfWeek), asc(gymClassTemplates.startTime));
  return rows.map(mapClassTemplate);
}

export async function readActiveTemplates(db: LocalDb, gymId: string): Promise<ClassTemplate[]> {
  return (await readTemplates(db, gymId)).filter((template) => template.isActive);
}

export async function readTemplateRow(db: LocalDb, templateId: string): Promise<TemplateRow | undefined> {
  return db.select().from(gymClassTemplates).where(eq(gymClassTemplates.id, templateId)).get();
}

export async function readInstanceRow(db: LocalDb, instanceId: string): Promise<InstanceRow | undefined> {
  return db.select().from(gymClassInstances).where(eq(gymClassInstances.id, instanceId)).get();
}

/** Every instance row of the gym in the days given, tombstoned ones included. */
export async function readWeekInstanceRows(db: LocalDb, gymId: string, fromIso: string, toIso: string): Promise<InstanceRow[]> {
  return db
    .select()
    .from(gymClassInstances)
    .where(and(eq(gymClassInstances.gymId, gymId), gte(gymClassInstances.date, fromIso), lte(gymClassInstances.date, toIso)))
    .orderBy(asc(gymClassInstances.date), asc(gymClassInstances.startTime));
}

export function materializedTemplateIds(rows: readonly InstanceRow[]): Set<string> {
  const ids = new Set<string>();
  for (const row of rows) if (row.templateId) ids.add(row.templateId);
  return ids;
}

/** The live instances of a series dated on or after a day, any status. */
export async function readSeriesInstancesFrom(db: LocalDb, templateId: string, fromIso: string): Promise<ClassInstance[]> {
  const rows = await db
    .select()
    .from(gymClassInstances)
    .where(and(eq(gymClassInstances.templateId, templateId), gte(gymClassInstances.date, fromIso), isNull(gymClassInstances.deletedAt)))
    .orderBy(asc(gymClassInstances.date), asc(gymClassInstances.startTime));
  return rows.map(mapClassInstance);
}

/** Seated bookings per instance (`classSeatCounts`). */
export async function classSeatCounts(db: LocalDb, instanceIds: readonly string[]): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  for (const part of chunks(instanceIds)) {
    const rows = await db
      .select({ instanceId: gymClassBookings.instanceId, seats: count() })
      .from(gymClassBookings)
      .where(and(inArray(gymClassBookings.instanceId, part), inArray(gymClassBookings.status, [...seatedBookingStatuses])))
      .groupBy(gymClassBookings.instanceId);
    for (const row of rows) counts.set(row.instanceId, (counts.get(row.instanceId) ?? 0) + row.seats);
  }
  return counts;
}

/** Which of the ids have a row in the mirror, tombstoned ones included. */
export async function readPresentInstanceIds(db: LocalDb, instanceIds: readonly string[]): Promise<Set<string>> {
  const present = new Set<string>();
  for (const part of chunks(instanceIds)) {
    const rows = await db.select({ id: gymClassInstances.id }).from(gymClassInstances).where(inArray(gymClassInstances.id, part));
    for (const row of rows) present.add(row.id);
  }
  return present;
}

export async function readInstanceBookings(db: LocalDb, instanceId: string): Promise<ClassBooking[]> {
  const rows = await db
    .select()
    .from(gymClassBookings)
    .where(eq(gymClassBookings.instanceId, instanceId))
    .orderBy(asc(gymClassBookings.bookedAt), asc(gymClassBookings.id));
  return rows.map(mapClassBooking);
}

export async function readProfileBookings(db: LocalDb, profileId: string): Promise<ClassBooking[]> {
  const rows = await db
    .select()
    .from(gymClassBookings)
    .where(eq(gymClassBookings.profileId, profileId))
    .orderBy(desc(gymClassBookings.bookedAt));
  return rows.map(mapClassBooking);
}

export async function readLiveGymInstances(db: LocalDb, gymId: string, instanceIds: readonly string[]): Promise<ClassInstance[]> {
  const out: ClassInstance[] = [];
  for (const part of chunks([...new Set(instanceIds)])) {
    const rows = await db
      .select()
      .from(gymClassInstances)
      .where(and(eq(gymClassInstances.gymId, gymId), inArray(gymClassInstances.id, part), isNull(gymClassInstances.deletedAt)));
    out.push(...rows.map(mapClassInstance));
  }
  return out;
}

export interface InstructorOption {
  profileId: string;
  label: string;
}

/** The gym's active staff other than its owner, one entry per person, oldest membership first. */
export async function readInstructorOptions(db: LocalDb, gymId: string): Promise<InstructorOption[]> {
  const live = and(eq(gymMemberships.gymId, gymId), isNull(gymMemberships.deletedAt));
  // The owner is never offered, not even through a trainer membership of their own.
  const owners = db
    .select({ profileId: gymMemberships.profileId })
    .from(gymMemberships)
    .where(and(live, eq(gymMemberships.role, "owner")));
  const rows = await db
    .select({ profileId: gymMemberships.profileId, fullName: profiles.fullName, email: profiles.email })
    .from(gymMemberships)
    .innerJoin(profiles, eq(profiles.id, gymMemberships.profileId))
    .where(
      and(
        live,
        inArray(gymMemberships.role, INSTRUCTOR_ROLES),
        eq(gymMemberships.status, "active"),
        notInArray(gymMemberships.profileId, owners),
      ),
    )
    .orderBy(asc(gymMemberships.joinedAt));
  const seen = new Set<string>();
  const out: InstructorOption[] = [];
  for (const row of rows) {
    if (seen.has(row.profileId)) continue;
    seen.add(row.profileId);
    out.push({ profileId: row.profileId, label: row.fullName?.trim() || row.email });
  }
  return out;
}
