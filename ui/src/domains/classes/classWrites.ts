/** The class store's writes to the mirror (each row pending, then a background sync) and the attendance mark. */
import { and, eq, isNull, sql } from "drizzle-orm";
import type { BackendClient } from "../../backend/backendClient";
import { classInstanceId, gymClassBookings, gymClassInstances, gymClassTemplates, randomUuid, type LocalDb } from "../../lib/db";
import { localDateKey } from "../../lib/format";
import { isWithinUndoWindow, type UndoHandle } from "../../sync/push/undoWindow";
import { addDaysToDateKey } from "./classDates";
import {
  AttendanceNotAppliedError,
  ClassFormError,
  CLASS_WRITE_FORBIDDEN,
  INSTANCE_NOT_FOUND,
  TEMPLATE_NOT_FOUND,
  type AttendanceMark,
  type ClassInstanceInput,
  type ClassInstancePatch,
  type ClassTemplate,
  type ClassTemplateInput,
} from "./classModel";
import { readActiveTemplates, readInstanceRow, readPresentInstanceIds, readSeriesInstancesFrom, readTemplateRow, readWeekInstanceRows, classSeatCounts, materializedTemplateIds } from "./classReads";
import { mapClassTemplate } from "./classRows";
import { classFieldProblem, type ClassFieldValues } from "./classInputRules";
import { normalizeInstructor } from "./instructorRules";
import { missingWeekInstances, propagateSeriesEdit, seriesCancellationIds, type SeriesPatch } from "./seriesRules";

export const INSTANCES = "gym_class_instances";
export const TEMPLATES = "gym_class_templates";
const LOG = "[classStore]";

export interface ClassWriteDeps {
  db: LocalDb;
  /** Epoch milliseconds. */
  now(): number;
  /** Role of the active membership, or null. */
  role(): string | null;
  markPendingSync(table: string, id: string): Promise<void>;
  markPendingSyncMany(table: string, ids: readonly string[]): Promise<void>;
  syncAfterWrite(): Promise<void>;
  scheduleAfterUndoWindow(callback: () => void): unknown;
  backend: Pick<BackendClient, "from">;
  /** The device's day key; the timetable never uses the gym's zone. */
  today?: () => string;
}

export function isClassAdmin(role: string | null | undefined): boolean {
  return role === "owner" || role === "admin";
}

export function guardClassWrite(role: string | null | undefined): void {
  if (!isClassAdmin(role)) throw new Error(CLASS_WRITE_FORBIDDEN);
}

export function syncInBackground(deps: Pick<ClassWriteDeps, "syncAfterWrite">): void {
  deps.syncAfterWrite().catch((error: unknown) => console.error(`${LOG} background sync failed:`, error));
}

export function deviceToday(deps: Pick<ClassWriteDeps, "today" | "now">): string {
  return deps.today ? deps.today() : localDateKey(deps.now());
}

/**
 * An edited instance always reads `updated_at` later than `created_at`: the push sends a class whose
 * two instants are equal (materialised, never edited here) so that it cannot replace the server's row.
 */
function editedAt(deps: Pick<ClassWriteDeps, "now">, createdAt: Date): Date {
  return new Date(Math.max(deps.now(), createdAt.getTime() + 1000));
}

function checkFields(fields: ClassFieldValues): void {
  const problem = classFieldProblem(fields);
  if (problem) throw new ClassFormError(problem);
}

function orNull<T>(value: T | undefined | null): T | null {
  return value ?? null;
}

const TEMPLATE_COLUMNS = ["name", "description", "dayOfWeek", "startTime", "durationMin", "location", "maxCapacity", "isActive", "classType"] as const;
const INSTANCE_COLUMNS = ["name", "date", "startTime", "durationMin", "location", "maxCapacity", "status", "notes"] as const;
const CARRIED_TO_INSTANCES = ["name", "dayOfWeek", "startTime", "durationMin", "location", "maxCapacity"] as const;

// An edit is checked on the row it leaves: the stored values with the change applied.
const SERIES_CHECKED = ["name", "dayOfWeek", "startTime", "durationMin", "maxCapacity"] as const;
const CLASS_CHECKED = ["name", "date", "startTime", "durationMin", "maxCapacity"] as const;

function pickDefined<T extends object, K extends keyof T>(source: T, keys: readonly K[]): Partial<Pick<T, K>> {
  const out: Partial<Pick<T, K>> = {};
  for (const key of keys) if (key in source && source[key] !== undefined) out[key] = source[key];
  return out;
}

export async function insertTemplate(deps: ClassWriteDeps, gymId: string, input: ClassTemplateInput): Promise<string> {
  guardClassWrite(deps.role());
  checkFields({ ...input, maxCapacity: orNull(input.maxCapacity) });
  const id = randomUuid();
  const instructor = normalizeInstructor({ instructorId: orNull(input.instructorId), instructorName: orNull(input.instructorName) });
  const at = new Date(deps.now());
  await deps.db.insert(gymClassTemplates).values({
    id,
    gymId,
    name: input.name,
    description: orNull(input.description),
    dayOfWeek: input.dayOfWeek,
    startTime: input.startTime,
    durationMin: input.durationMin,
    instructorId: orNull(instructor.instructorId),
    instructorName: orNull(instructor.instructorName),
    location: orNull(input.location),
    maxCapacity: orNull(input.maxCapacity),
    isActive: input.isActive,
    classType: input.classType,
    createdAt: at,
    updatedAt: at,
    pendingSync: true,
  });
  await deps.markPendingSync(TEMPLATES, id);
  syncInBackground(deps);
  return id;
}

/** Updates a series and carries the change to its future classes; answers the gym and whether any class changed. */
export async function editTemplate(
  deps: ClassWriteDeps,
  templateId: string,
  patch: Partial<ClassTemplateInput>,
): Promise<{ gymId: string; instancesChanged: boolean }> {
  guardClassWrite(deps.role());
  const row = await readTemplateRow(deps.db, templateId);
  if (!row || row.deletedAt) throw new Error(TEMPLATE_NOT_FOUND);
  const before = mapClassTemplate(row);
  checkFields({ ...pickDefined(before, SERIES_CHECKED), ...pickDefined(patch, SERIES_CHECKED) });
  const instructor = normalizeInstructor(pickDefined(patch, ["instructorId", "instructorName"]));
  await deps.db
    .update(gymClassTemplates)
    .set({ ...pickDefined(patch, TEMPLATE_COLUMNS), ...instructor, updatedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gymClassTemplates.id, templateId));
  await deps.markPendingSync(TEMPLATES, templateId);
  const carried = { ...pickDefined(patch, CARRIED_TO_INSTANCES), ...instructor } as SeriesPatch;
  const instancesChanged = await applySeriesEditToInstances(deps, before, carried);
  syncInBackground(deps);
  return { gymId: before.gymId, instancesChanged };
}

export async function applySeriesEditToInstances(deps: ClassWriteDeps, before: ClassTemplate, patch: SeriesPatch): Promise<boolean> {
  const todayIso = deviceToday(deps);
  const instances = await readSeriesInstancesFrom(deps.db, before.id, todayIso);
  let seated = new Set<string>();
  const dayChanges = patch.dayOfWeek !== undefined && patch.dayOfWeek !== before.dayOfWeek;
  if (dayChanges && instances.length > 0) {
    const counts = await classSeatCounts(deps.db, instances.map((instance) => instance.id));
    seated = new Set([...counts.keys()]);
  }
  const edits = propagateSeriesEdit({ before, patch, instances, todayIso, seatedInstanceIds: seated });
  const createdById = new Map(instances.map((instance) => [instance.id, instance.createdAt]));
  for (const edit of edits) {
    await deps.db
      .update(gymClassInstances)
      .set({ ...edit.patch, updatedAt: editedAt(deps, new Date(createdById.get(edit.instanceId) ?? 0)), pendingSync: true })
      .where(eq(gymClassInstances.id, edit.instanceId));
    await deps.markPendingSync(INSTANCES, edit.instanceId);
  }
  return edits.length > 0;
}

export async function endSeries(deps: ClassWriteDeps, templateId: string, fromIso: string): Promise<string> {
  guardClassWrite(deps.role());
  const row = await readTemplateRow(deps.db, templateId);
  if (!row || row.deletedAt) throw new Error(TEMPLATE_NOT_FOUND);
  // Ended before its classes are read, so a week being filled meanwhile adds none that this misses.
  await deps.db
    .update(gymClassTemplates)
    .set({ isActive: false, updatedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gymClassTemplates.id, templateId));
  await deps.markPendingSync(TEMPLATES, templateId);
  const instances = await readSeriesInstancesFrom(deps.db, templateId, fromIso);
  const createdById = new Map(instances.map((instance) => [instance.id, instance.createdAt]));
  for (const id of seriesCancellationIds({ templateId, fromIso, instances })) {
    await deps.db
      .update(gymClassInstances)
      .set({ status: "cancelled", updatedAt: editedAt(deps, new Date(createdById.get(id) ?? 0)), pendingSync: true })
      .where(eq(gymClassInstances.id, id));
    await deps.markPendingSync(INSTANCES, id);
  }
  syncInBackground(deps);
  return row.gymId;
}

export async function tombstoneTemplate(
  deps: ClassWriteDeps,
  templateId: string,
  afterUndo: (gymId: string) => Promise<void>,
): Promise<{ gymId: string; handle: UndoHandle }> {
  guardClassWrite(deps.role());
  const row = await readTemplateRow(deps.db, templateId);
  if (!row || row.deletedAt) throw new Error(TEMPLATE_NOT_FOUND);
  const wasPending = row.pendingSync;
  const deletedAt = new Date(deps.now());
  await deps.db
    .update(gymClassTemplates)
    .set({ deletedAt, updatedAt: deletedAt, pendingSync: true })
    .where(eq(gymClassTemplates.id, templateId));
  await deps.markPendingSync(TEMPLATES, templateId);
  deps.scheduleAfterUndoWindow(() => syncInBackground(deps));
  const handle: UndoHandle = {
    deletedAtMs: deletedAt.getTime(),
    async undo() {
      guardClassWrite(deps.role());
      const current = await readTemplateRow(deps.db, templateId);
      if (!current || !isWithinUndoWindow(current.deletedAt ?? null, deps.now())) return false;
      await deps.db
        .update(gymClassTemplates)
        .set({ deletedAt: null, updatedAt: new Date(deps.now()), pendingSync: wasPending })
        .where(eq(gymClassTemplates.id, templateId));
      try {
        await afterUndo(row.gymId);
      } catch (error) {
        console.error(`${LOG} reload after undo failed:`, error);
      }
      return true;
    },
  };
  return { gymId: row.gymId, handle };
}

export async function insertAdHocInstance(deps: ClassWriteDeps, gymId: string, input: ClassInstanceInput): Promise<string> {
  guardClassWrite(deps.role());
  checkFields({ name: input.name, date: input.date, startTime: input.startTime, durationMin: input.durationMin, maxCapacity: orNull(input.maxCapacity) });
  const id = randomUuid();
  const instructor = normalizeInstructor({ instructorId: orNull(input.instructorId), instructorName: orNull(input.instructorName) });
  const at = new Date(deps.now());
  await deps.db.insert(gymClassInstances).values({
    id,
    templateId: orNull(input.templateId),
    gymId,
    name: input.name,
    date: input.date,
    startTime: input.startTime,
    durationMin: input.durationMin,
    instructorId: orNull(instructor.instructorId),
    instructorName: orNull(instructor.instructorName),
    location: orNull(input.location),
    maxCapacity: orNull(input.maxCapacity),
    status: input.status,
    notes: orNull(input.notes),
    createdAt: at,
    updatedAt: at,
    pendingSync: true,
  });
  await deps.markPendingSync(INSTANCES, id);
  syncInBackground(deps);
  return id;
}

/** Answers the instance's gym and the date it had before the edit. */
export async function editInstance(
  deps: ClassWriteDeps,
  instanceId: string,
  patch: ClassInstancePatch,
): Promise<{ gymId: string; previousDate: string }> {
  guardClassWrite(deps.role());
  const row = await readInstanceRow(deps.db, instanceId);
  if (!row || row.deletedAt) throw new Error(INSTANCE_NOT_FOUND);
  checkFields({ ...pickDefined(row, CLASS_CHECKED), ...pickDefined(patch, CLASS_CHECKED) });
  const instructor = normalizeInstructor(pickDefined(patch, ["instructorId", "instructorName"]));
  await deps.db
    .update(gymClassInstances)
    .set({ ...pickDefined(patch, INSTANCE_COLUMNS), ...instructor, updatedAt: editedAt(deps, row.createdAt), pendingSync: true })
    .where(eq(gymClassInstances.id, instanceId));
  await deps.markPendingSync(INSTANCES, instanceId);
  syncInBackground(deps);
  return { gymId: row.gymId, previousDate: row.date };
}

// A fill reads the series, then inserts their classes; a series edited in between must not leave a class
// with its old values. Each class is inserted from its series' row as it stands at that moment, and a
// fill that found a series changed (ended, moved, deleted) reads the series again, a few times at most.
const MATERIALIZE_ROUNDS = 3;

/**
 * Inserts the week's missing classes of the active series; answers how many rows were added.
 * A class whose id is already in the mirror (moved to another week, say) is left as it is.
 */
export async function materializeWeek(deps: ClassWriteDeps, gymId: string, weekStartIso: string): Promise<number> {
  let inserted = 0;
  for (let round = 0; round < MATERIALIZE_ROUNDS; round++) {
    const { added, seriesChanged } = await fillMissingOnce(deps, gymId, weekStartIso);
    inserted += added;
    if (!seriesChanged) break;
  }
  return inserted;
}

interface SeriesClass {
  id: string;
  templateId: string;
  dateIso: string;
  dayOfWeek: number;
}

/** One pass over the week; `seriesChanged` says a series ended, moved or went after it was read. */
async function fillMissingOnce(deps: ClassWriteDeps, gymId: string, weekStartIso: string): Promise<{ added: number; seriesChanged: boolean }> {
  const todayIso = deviceToday(deps);
  const [templates, rows] = await Promise.all([
    readActiveTemplates(deps.db, gymId),
    readWeekInstanceRows(deps.db, gymId, weekStartIso, addDaysToDateKey(weekStartIso, 6)),
  ]);
  const missing = missingWeekInstances({ weekStartIso, todayIso, templates, materializedTemplateIds: materializedTemplateIds(rows) });
  const dayOf = new Map(templates.map((template) => [template.id, template.dayOfWeek]));
  const wanted: SeriesClass[] = [];
  for (const entry of missing) {
    const dayOfWeek = dayOf.get(entry.templateId);
    if (dayOfWeek !== undefined) wanted.push({ id: classInstanceId(entry.templateId, entry.dateIso), ...entry, dayOfWeek });
  }
  if (wanted.length === 0) return { added: 0, seriesChanged: false };
  const added = await insertSeriesClasses(deps, wanted);
  await deps.markPendingSyncMany(INSTANCES, added);
  let seriesChanged = false;
  if (added.length < wanted.length) {
    // Left out because its id is already in the mirror, or because its series changed since the read.
    const present = await readPresentInstanceIds(deps.db, wanted.map((entry) => entry.id));
    seriesChanged = wanted.some((entry) => !present.has(entry.id));
  }
  return { added: added.length, seriesChanged };
}

/**
 * Inserts the classes from their series' current rows, each only while its series is active, not
 * deleted and still on the weekday its date was taken from, and only where its id is free; answers
 * the ids that went in.
 */
async function insertSeriesClasses(deps: ClassWriteDeps, entries: readonly SeriesClass[]): Promise<string[]> {
  const series = gymClassTemplates;
  const at = Math.floor(deps.now() / 1000);
  const wanted = sql`json_each(${JSON.stringify(entries)}) as wanted`;
  const field = (key: keyof SeriesClass) => sql`json_extract(wanted.value, ${`$.${key}`})`;
  // In the table's own column order, which an insert's select must follow.
  const fields = {
    id: field("id").as("id"),
    templateId: series.id,
    gymId: series.gymId,
    name: series.name,
    date: field("dateIso").as("date"),
    startTime: series.startTime,
    durationMin: series.durationMin,
    instructorId: series.instructorId,
    instructorName: series.instructorName,
    location: series.location,
    maxCapacity: series.maxCapacity,
    status: sql`'scheduled'`.as("status"),
    notes: sql`null`.as("notes"),
    createdAt: sql`${at}`.as("created_at"),
    updatedAt: sql`${at}`.as("updated_at"),
    syncedAt: sql`null`.as("synced_at"),
    pendingSync: sql`1`.as("pending_sync"),
    deletedAt: sql`null`.as("deleted_at"),
  };
  const added = await deps.db
    .insert(gymClassInstances)
    .select(
      deps.db
        .select(fields)
        .from(series)
        .innerJoin(wanted, eq(series.id, field("templateId")))
        .where(and(eq(series.isActive, true), isNull(series.deletedAt), eq(series.dayOfWeek, field("dayOfWeek")))),
    )
    .onConflictDoNothing()
    .returning({ id: gymClassInstances.id });
  return added.map((row) => row.id);
}

/**
 * Writes the status on the backend first; a mark the backend did not apply (refused, or no row
 * changed) rejects and leaves the mirror as it was. Answers the booking's instance.
 */
export async function writeAttendance(deps: ClassWriteDeps, bookingId: string, status: AttendanceMark): Promise<string> {
  const lookup = await deps.backend.from("gym_class_bookings").select("instance_id").eq("id", bookingId).single();
  if (lookup.error) throw lookup.error;
  const instanceId = (lookup.data as { instance_id: string }).instance_id;
  const update = await deps.backend.from("gym_class_bookings").update({ status }).eq("id", bookingId).select("id");
  if (update.error) throw update.error;
  const changed = (update.data as { id: string }[] | null) ?? [];
  if (!changed.some((row) => row.id === bookingId)) throw new AttendanceNotAppliedError(bookingId);
  const at = new Date(deps.now());
  await deps.db
    .update(gymClassBookings)
    .set({ status, updatedAt: at, syncedAt: at })
    .where(eq(gymClassBookings.id, bookingId));
  return instanceId;
}

