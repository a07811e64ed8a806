/** Which mirror tables are pushed, in which order, and how a stored row becomes a server row. */
import { parseTargetReps } from "../../lib/routines/exerciseSets";
import { asIs, flag, instant, optional, optionalInstant, pick, type Conversion, type StoredRow } from "./pushConversions";
import type { PushTableConfig } from "../syncEngineTypes";
import { isTombstoneTable } from "./syncTables";

type Fields = readonly (readonly [string, Conversion])[];

const optionals = (...columns: string[]): Fields => columns.map((c) => [c, optional] as const);
const asIsAll = (...columns: string[]): Fields => columns.map((c) => [c, asIs] as const);

function hasTombstone(row: StoredRow): boolean {
  return row.deleted_at !== null && row.deleted_at !== undefined;
}

// A class made from its series and never edited on this device: another device may have
// cancelled or edited the server's row of the same name-based id, which must not be undone.
function isUneditedMaterializedClass(row: StoredRow): boolean {
  return typeof row.template_id === "string" && row.template_id !== "" && row.created_at != null && row.created_at === row.updated_at;
}

function entry(tableName: string, mapRow: (row: StoredRow) => StoredRow): PushTableConfig {
  return isTombstoneTable(tableName) ? { tableName, mapRow, isDelete: hasTombstone } : { tableName, mapRow };
}

function fieldsEntry(tableName: string, fields: Fields): PushTableConfig {
  return entry(tableName, (row) => pick(row, fields));
}

/** A change of one of these fields sends the others of its group with it. */
function together(config: PushTableConfig, ...groups: (readonly string[])[]): PushTableConfig {
  return { ...config, sentTogether: groups };
}

// The instructor's name is the one shown for the chosen id; a lone name or id would name someone else.
const INSTRUCTOR = ["instructor_id", "instructor_name"] as const;
// What an edit of a series writes into each of its classes, by the series' field it follows.
const SERIES_CARRIES = {
  name: "name",
  date: "day_of_week",
  start_time: "start_time",
  duration_min: "duration_min",
  instructor_id: "instructor_id",
  instructor_name: "instructor_name",
  location: "location",
  max_capacity: "max_capacity",
} as const;
// The stamp of a change goes with every change and is no change on its own.
function stamped(config: PushTableConfig): PushTableConfig {
  return { ...config, sentWithAnyChange: ["updated_at"] };
}

export function createCorePushTables(now: () => number = Date.now): PushTableConfig[] {
  const nowIso = () => new Date(now()).toISOString();
  return [
    stamped(
      entry("profiles", (row) => ({
        ...pick(row, [["id", asIs], ["email", asIs], ...optionals("full_name", "role", "avatar_url", "phone"), ["language", asIs]]),
        updated_at: nowIso(),
      })),
    ),
    stamped(
      entry("gyms", (row) => {
        const out = pick(row, [
          ["id", asIs],
          ...optionals("name", "slug", "description", "logo_url", "address", "city", "country", "phone", "email"),
          ["currency", asIs],
        ]);
        // Left out when empty, so the server keeps its zone.
        if (typeof row.timezone === "string" && row.timezone !== "") out.timezone = row.timezone;
        out.is_public = flag(row.is_public);
        out.updated_at = nowIso();
        return out;
      }),
    ),
    fieldsEntry("gym_memberships", [
      ...asIsAll("id", "gym_id", "profile_id", "role", "status"),
      ["joined_at", instant],
      ["expires_at", optionalInstant],
    ]),
    fieldsEntry("gym_invite_codes", [
      ...asIsAll("id", "gym_id", "code", "created_by"),
      ["expires_at", instant],
      ["max_uses", optional],
      ["current_uses", asIs],
    ]),
    together(
      fieldsEntry("gym_class_templates", [
        ...asIsAll("id", "gym_id", "name"),
        ...optionals("description", "day_of_week", "start_time", "duration_min", "instructor_id", "instructor_name", "location", "max_capacity"),
        ["is_active", flag],
        ["class_type", asIs],
      ]),
      INSTRUCTOR,
    ),
    {
      ...fieldsEntry("gym_class_instances", [
        ["id", asIs],
        ["template_id", optional],
        ...asIsAll("gym_id", "name"),
        ...optionals("date", "start_time", "duration_min", "instructor_id", "instructor_name", "location", "max_capacity"),
        ["status", asIs],
        ["notes", optional],
      ]),
      insertOnly: isUneditedMaterializedClass,
      sentTogether: [INSTRUCTOR],
      parent: { table: "gym_class_templates", column: "template_id", carries: SERIES_CARRIES },
    },
    fieldsEntry("routines", [
      ...asIsAll("id", "trainer_id"),
      ...optionals("client_id", "gym_id"),
      ["name", asIs],
      ["is_active", flag],
      ["is_template", flag],
      ["created_as_gym_admin", flag],
      ["progression_type", optional],
    ]),
    fieldsEntry("routine_days", [...asIsAll("id", "routine_id", "day_name"), ["weekday", optional], ["order", asIs]]),
    fieldsEntry("exercises", [
      ...asIsAll("id", "routine_day_id", "name"),
      ["youtube_url", optional],
      ...asIsAll("sets", "reps"),
      ...optionals("weight", "rest_seconds", "target_rpe", "notes"),
      ["order", asIs],
    ]),
    entry("exercise_sets", (row) => ({
      ...pick(row, asIsAll("id", "exercise_id", "set_number", "reps")),
      target_reps: parseTargetReps(typeof row.reps === "string" ? row.reps : null),
      ...pick(row, [...optionals("target_weight", "target_rpe", "rest_seconds"), ["set_type", asIs], ["notes", optional]]),
    })),
    fieldsEntry("finance_categories", [
      ...asIsAll("id", "gym_id", "name", "type"),
      ["is_default", flag],
      ["sort_order", asIs],
      ["archived", flag],
    ]),
    together(
      fieldsEntry("gym_finances", [
        ...asIsAll("id", "gym_id", "category_id", "amount", "currency"),
        ...optionals("description", "client_id"),
        ...asIsAll("recorded_by", "transaction_date"),
      ]),
      ["amount", "currency"],
    ),
    together(
      fieldsEntry("gym_member_billing", asIsAll("id", "gym_id", "profile_id", "amount", "currency", "period", "cycle_start", "status")),
      ["amount", "currency"],
    ),
  ];
}

export function createServicesPushTables(): PushTableConfig[] {
  return [
    together(
      entry("gym_services", (row) => ({
        ...pick(row, [...asIsAll("id", "gym_id", "name"), ["description", optional], ...asIsAll("kind", "duration_min", "price", "currency", "capacity"), ["color", optional]]),
        active: row.active === 1 || row.active === true,
      })),
      ["price", "currency"],
    ),
    fieldsEntry("gym_service_practitioners", asIsAll("id", "gym_id", "service_id", "practitioner_id")),
    // Each end of a span was chosen against the other: two halves of two edits need not make a span.
    together(
      fieldsEntry("gym_practitioner_availability", asIsAll("id", "gym_id", "practitioner_id", "weekday", "start_time", "end_time")),
      ["start_time", "end_time"],
    ),
    together(
      fieldsEntry("gym_practitioner_time_off", [
        ...asIsAll("id", "gym_id", "practitioner_id"),
        ["starts_at", instant],
        ["ends_at", instant],
        ["reason", optional],
      ]),
      ["starts_at", "ends_at"],
    ),
    fieldsEntry("gym_service_patients", [["id", asIs], ["gym_id", asIs], ...optionals("profile_id", "full_name", "phone", "email", "notes", "created_by")]),
    fieldsEntry("gym_service_patient_notes", asIsAll("id", "gym_id", "patient_id", "author_id", "body")),
    // When a consent was recorded or revoked, and by whom.
    together(
      fieldsEntry("gym_service_patient_consents", [
        ...asIsAll("id", "gym_id", "patient_id"),
        ["recorded_by", optional],
        ["recorded_at", instant],
        ["form_reference", optional],
        ["revoked_at", optionalInstant],
        ["revoked_by", optional],
      ]),
      ["recorded_at", "recorded_by"],
      ["revoked_at", "revoked_by"],
    ),
  ];
}

export const servicesPushTables: PushTableConfig[] = createServicesPushTables();

export const desktopPushTables: PushTableConfig[] = [...createCorePushTables(), ...servicesPushTables];
