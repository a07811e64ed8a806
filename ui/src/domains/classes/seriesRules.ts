/** What a week still lacks, how a series edit reaches its classes, and the dialogs' series decisions. */
import { addDaysToDateKey, classDayOfDateKey, isClassDayOfWeek } from "./classDates";
import { ClassFormError, type ClassInstance, type ClassInstancePatch, type ClassTemplate, type ClassTemplateInput, type InstructorFields } from "./classModel";
import { sameInstructor } from "./instructorRules";

export interface MissingInstance {
  templateId: string;
  dateIso: string;
}

export function missingWeekInstances(input: {
  weekStartIso: string;
  todayIso: string;
  templates: readonly Pick<ClassTemplate, "id" | "isActive" | "dayOfWeek">[];
  materializedTemplateIds: ReadonlySet<string>;
}): MissingInstance[] {
  const out: MissingInstance[] = [];
  for (const template of input.templates) {
    if (!template.isActive || input.materializedTemplateIds.has(template.id) || !isClassDayOfWeek(template.dayOfWeek)) continue;
    const dateIso = addDaysToDateKey(input.weekStartIso, template.dayOfWeek);
    if (dateIso < input.todayIso) continue;
    out.push({ templateId: template.id, dateIso });
  }
  return out;
}

type SeriesBefore = Pick<
  ClassTemplate,
  "id" | "name" | "dayOfWeek" | "startTime" | "durationMin" | "location" | "maxCapacity" | "instructorId" | "instructorName"
>;

export type SeriesPatch = Partial<
  Pick<ClassTemplateInput, "name" | "dayOfWeek" | "startTime" | "durationMin" | "location" | "maxCapacity" | "instructorId" | "instructorName">
>;

export interface InstanceEdit {
  instanceId: string;
  patch: ClassInstancePatch;
}

const CARRIED_FIELDS = ["name", "durationMin", "location", "maxCapacity"] as const;

function hhmm(time: string | null | undefined): string {
  return String(time ?? "").slice(0, 5);
}

function nextInstructor(before: InstructorFields, patch: SeriesPatch): InstructorFields {
  const next: InstructorFields = {
    instructorId: "instructorId" in patch ? (patch.instructorId ?? null) : before.instructorId,
    instructorName: "instructorName" in patch ? (patch.instructorName ?? null) : before.instructorName,
  };
  if (patch.instructorId) next.instructorName = null;
  else if (patch.instructorName) next.instructorId = null;
  return next;
}

/** The edits a series change makes to its future scheduled classes that still show the old value. */
export function propagateSeriesEdit(input: {
  before: SeriesBefore;
  patch: SeriesPatch;
  instances: readonly ClassInstance[];
  todayIso: string;
  seatedInstanceIds: ReadonlySet<string>;
}): InstanceEdit[] {
  const { before, patch, todayIso } = input;
  const changed = CARRIED_FIELDS.filter((field) => field in patch && patch[field] !== before[field]);
  const startChanged = "startTime" in patch && hhmm(patch.startTime) !== hhmm(before.startTime);
  const instructor = nextInstructor(before, patch);
  const instructorChanged = ("instructorId" in patch || "instructorName" in patch) && !sameInstructor(instructor, before);
  const newDay = patch.dayOfWeek;
  const dayChanged = isClassDayOfWeek(newDay) && newDay !== before.dayOfWeek;

  const edits: InstanceEdit[] = [];
  for (const instance of input.instances) {
    if (instance.templateId !== before.id || instance.status !== "scheduled" || instance.date < todayIso) continue;
    const edit: ClassInstancePatch = {};
    for (const field of changed) {
      if ((instance[field] ?? null) === (before[field] ?? null)) Object.assign(edit, { [field]: patch[field] });
    }
    if (startChanged && hhmm(instance.startTime) === hhmm(before.startTime)) edit.startTime = patch.startTime;
    if (instructorChanged && sameInstructor(instance, before)) {
      edit.instructorId = instructor.instructorId;
      edit.instructorName = instructor.instructorName;
    }
    if (dayChanged && classDayOfDateKey(instance.date) === before.dayOfWeek && !input.seatedInstanceIds.has(instance.id)) {
      const moved = addDaysToDateKey(instance.date, (newDay as number) - before.dayOfWeek);
      if (moved >= todayIso) edit.date = moved;
    }
    if (Object.keys(edit).length > 0) edits.push({ instanceId: instance.id, patch: edit });
  }
  return edits;
}

export function seriesCancellationIds(input: {
  templateId: string;
  fromIso: string;
  instances: readonly Pick<ClassInstance, "id" | "templateId" | "date" | "status">[];
}): string[] {
  return input.instances
    .filter((instance) => instance.templateId === input.templateId && instance.status === "scheduled" && instance.date >= input.fromIso)
    .map((instance) => instance.id);
}

export type OneOffDate = { ok: true; date: string } | { ok: false; reason: "invalid_day" | "past" };

export function oneOffClassDate(input: { weekStartIso: string; dayOfWeek: unknown; todayIso: string }): OneOffDate {
  if (!isClassDayOfWeek(input.dayOfWeek)) return { ok: false, reason: "invalid_day" };
  const date = addDaysToDateKey(input.weekStartIso, input.dayOfWeek);
  if (date < input.todayIso) return { ok: false, reason: "past" };
  return { ok: true, date };
}

type ScopeFields = { instructorId?: string | null; instructorName?: string | null; location?: string | null };

function trimmedOrNone(value: string | null | undefined): string | null {
  const text = (value ?? "").trim();
  return text === "" ? null : text;
}

/** Whether an edit of a repeating class changes what its series also holds. */
export function needsSeriesScopePrompt(input: { repeats: boolean; current: ScopeFields; next: ScopeFields }): boolean {
  if (!input.repeats) return false;
  const { current, next } = input;
  return (
    (current.instructorId || null) !== (next.instructorId || null) ||
    trimmedOrNone(current.instructorName) !== trimmedOrNone(next.instructorName) ||
    trimmedOrNone(current.location) !== trimmedOrNone(next.location)
  );
}

export async function saveClassThenSeries(steps: { saveClass(): Promise<unknown>; updateSeries(): Promise<unknown> }): Promise<void> {
  await steps.saveClass();
  try {
    await steps.updateSeries();
  } catch (error) {
    console.error("[classSeries] series update failed after the class was saved:", error);
    throw new ClassFormError("classes.schedule.partialSave");
  }
}

export async function createSeriesThenMaterialize(steps: {
  create(): Promise<unknown>;
  materialize(): Promise<unknown>;
}): Promise<{ materialized: boolean }> {
  await steps.create();
  try {
    await steps.materialize();
    return { materialized: true };
  } catch (error) {
    console.warn("[classSeries] week materialization after create failed:", error);
    return { materialized: false };
  }
}
