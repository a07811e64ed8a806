/** Mirror reads of the routine domain: the gym's routines, one routine's tree, and the names shown beside them. */
import { and, asc, desc, eq, inArray, isNull } from "drizzle-orm";
import { exerciseSets, exercises, gymMemberships, localDb, profiles, routineDays, routines, type LocalDb } from "../../lib/db";
import { readSetType } from "../../lib/routines/exerciseSets";
import { STAFF_ROLES } from "../../lib/rolePolicy";
import { ROUTINE_NOT_FOUND, type Exercise, type Routine, type RoutineWithDays } from "./routineModel";

type RoutineRow = typeof routines.$inferSelect;
type DayRow = typeof routineDays.$inferSelect;
type ExerciseRow = typeof exercises.$inferSelect;
type SetRow = typeof exerciseSets.$inferSelect;

function iso(value: Date | null | undefined): string {
  return value instanceof Date && !Number.isNaN(value.getTime()) ? value.toISOString() : new Date(0).toISOString();
}

export function mapRoutine(row: RoutineRow): Routine {
  return {
    id: row.id,
    trainerId: row.trainerId,
    clientId: row.clientId ?? null,
    gymId: row.gymId ?? null,
    name: row.name,
    isActive: row.isActive,
    isTemplate: row.isTemplate,
    createdAsGymAdmin: row.createdAsGymAdmin,
    progressionType: row.progressionType ?? null,
    createdAt: iso(row.createdAt),
    updatedAt: iso(row.updatedAt),
  };
}

function mapExercise(row: ExerciseRow & { exerciseSets: SetRow[] }): Exercise {
  return {
    id: row.id,
    routineDayId: row.routineDayId,
    name: row.name,
    sets: row.sets,
    reps: row.reps,
    weight: row.weight ?? null,
    restSeconds: row.restSeconds ?? null,
    targetRpe: row.targetRpe ?? null,
    youtubeUrl: row.youtubeUrl ?? null,
    notes: row.notes ?? null,
    order: row.order,
    createdAt: iso(row.createdAt),
    updatedAt: iso(row.updatedAt),
    exerciseSets: row.exerciseSets.map((s) => ({
      id: s.id,
      exerciseId: s.exerciseId,
      setNumber: s.setNumber,
      reps: s.reps,
      weight: s.weight ?? null,
      targetRpe: s.targetRpe ?? null,
      restSeconds: s.restSeconds ?? null,
      setType: readSetType(s.setType),
      notes: s.notes ?? null,
    })),
  };
}

/** The gym's routines that are not deleted, newest first, split into templates and personal routines. */
export async function readGymRoutines(gymId: string, db: LocalDb = localDb): Promise<{ routines: Routine[]; templates: Routine[] }> {
  const rows = await db
    .select()
    .from(routines)
    .where(and(eq(routines.gymId, gymId), isNull(routines.deletedAt)))
    .orderBy(desc(routines.createdAt), desc(routines.id));
  const all = rows.map(mapRoutine);
  return { routines: all.filter((r) => !r.isTemplate), templates: all.filter((r) => r.isTemplate) };
}

export async function readRoutineRow(id: string, db: LocalDb = localDb): Promise<RoutineRow | undefined> {
  return db.select().from(routines).where(eq(routines.id, id)).get();
}

/** One routine with its live days, exercises and sets, each level in its order. */
export async function readRoutineDetail(id: string, db: LocalDb = localDb): Promise<RoutineWithDays> {
  const row = await db.query.routines.findFirst({
    where: and(eq(routines.id, id), isNull(routines.deletedAt)),
    with: {
      routineDays: {
        where: isNull(routineDays.deletedAt),
        orderBy: [asc(routineDays.order), asc(routineDays.id)],
        with: {
          exercises: {
            where: isNull(exercises.deletedAt),
            orderBy: [asc(exercises.order), asc(exercises.id)],
            with: { exerciseSets: { where: isNull(exerciseSets.deletedAt), orderBy: [asc(exerciseSets.setNumber)] } },
          },
        },
      },
    },
  });
  if (!row) throw new Error(ROUTINE_NOT_FOUND);
  return {
    ...mapRoutine(row),
    days: row.routineDays.map((day: DayRow & { exercises: (ExerciseRow & { exerciseSets: SetRow[] })[] }) => ({
      id: day.id,
      routineId: day.routineId,
      dayName: day.dayName,
      weekday: day.weekday ?? null,
      order: day.order,
      createdAt: iso(day.createdAt),
      updatedAt: iso(day.updatedAt),
      exercises: day.exercises.map(mapExercise),
    })),
  };
}

/** Every stored day of a routine (deleted or not) in order, with its exercises in order. */
export async function readStoredStructure(
  routineId: string,
  db: LocalDb = localDb,
): Promise<{ days: DayRow[]; exercises: ExerciseRow[] }> {
  const days = await db
    .select()
    .from(routineDays)
    .where(eq(routineDays.routineId, routineId))
    .orderBy(asc(routineDays.order), asc(routineDays.id));
  if (days.length === 0) return { days, exercises: [] };
  const stored = await db
    .select()
    .from(exercises)
    .where(inArray(exercises.routineDayId, days.map((d) => d.id)))
    .orderBy(asc(exercises.order), asc(exercises.id));
  return { days, exercises: stored };
}

export interface PersonName {
  id: string;
  name: string;
}

/** The gym's active members (role client) or its staff, with their full name, else e-mail, in name order. */
export async function readGymPeople(gymId: string, kind: "members" | "staff", db: LocalDb = localDb): Promise<PersonName[]> {
  const roleFilter = kind === "members" ? eq(gymMemberships.role, "client") : inArray(gymMemberships.role, [...STAFF_ROLES]);
  const rows = await db
    .select({ id: profiles.id, fullName: profiles.fullName, email: profiles.email, status: gymMemberships.status })
    .from(gymMemberships)
    .innerJoin(profiles, eq(profiles.id, gymMemberships.profileId))
    .where(and(eq(gymMemberships.gymId, gymId), roleFilter, isNull(gymMemberships.deletedAt)));
  const seen = new Set<string>();
  const people: PersonName[] = [];
  for (const row of rows) {
    if (row.status !== "active" || seen.has(row.id)) continue;
    seen.add(row.id);
    people.push({ id: row.id, name: row.fullName?.trim() || row.email });
  }
  return people.sort((a, b) => a.name.localeCompare(b.name));
}
