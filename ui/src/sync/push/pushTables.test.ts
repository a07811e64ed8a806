// Push order, tombstones and the mapping of stored rows to server rows.
import { describe, expect, it } from "vitest";
import { createCorePushTables, createServicesPushTables, desktopPushTables, servicesPushTables } from "./pushTables";
import { SYNC_TABLES, TOMBSTONE_TABLES } from "./syncTables";

const NOW = Date.UTC(2025, 4, 6, 12, 0, 0, 250);
const NOW_ISO = "2025-05-06T12:00:00.250Z";
const T = 1_714_564_800; // 2024-05-01T12:00:00Z
const T_ISO = "2024-05-01T12:00:00.000Z";
const BOOKKEEPING = { pending_sync: 1, synced_at: null, created_at: T, deleted_at: null };

const tables = new Map([...createCorePushTables(() => NOW), ...createServicesPushTables()].map((t) => [t.tableName, t]));

function map(table: string, row: Record<string, unknown>) {
  const config = tables.get(table);
  if (!config) throw new Error(`no push entry for ${table}`);
  return config.mapRow({ ...BOOKKEEPING, ...row });
}

describe("push order and tombstones", () => {
  it("pushes the 20 synced tables parent first, services last", () => {
    expect(desktopPushTables.map((t) => t.tableName)).toEqual([...SYNC_TABLES]);
    expect(servicesPushTables.map((t) => t.tableName)).toEqual(SYNC_TABLES.slice(13));
    expect(desktopPushTables.every((t) => t.conflictTarget === undefined)).toBe(true);
  });

  it("only the tables with deleted_at push tombstones, and only rows with it set", () => {
    for (const table of desktopPushTables) {
      const tombstone = (TOMBSTONE_TABLES as readonly string[]).includes(table.tableName);
      expect(table.isDelete !== undefined, table.tableName).toBe(tombstone);
      if (table.isDelete) {
        expect(table.isDelete({ id: "x", deleted_at: T })).toBe(true);
        expect(table.isDelete({ id: "x", deleted_at: null })).toBe(false);
        expect(table.isDelete({ id: "x" })).toBe(false);
      }
    }
  });
});

describe("classes another device may have changed", () => {
  const instances = tables.get("gym_class_instances");
  it.each([
    ["made from its series and never edited", { template_id: "t1", created_at: T, updated_at: T }, true],
    ["edited on this device", { template_id: "t1", created_at: T, updated_at: T + 1 }, false],
    ["a one-off class", { template_id: null, created_at: T, updated_at: T }, false],
  ])("a class %s is sent insert-only: %s", (_label, row, insertOnly) => {
    expect(instances?.insertOnly?.({ ...BOOKKEEPING, id: "i1", ...row }) === true).toBe(insertOnly);
  });

  it("no other table is sent insert-only", () => {
    expect(desktopPushTables.filter((t) => t.insertOnly).map((t) => t.tableName)).toEqual(["gym_class_instances"]);
  });
});

describe("row mapping", () => {
  it.each([
    [
      "profiles",
      { id: "u1", email: "a@b.c", full_name: "Ana", role: null, phone: "1", language: "es", notification_prefs: "{}", updated_at: T },
      { id: "u1", email: "a@b.c", full_name: "Ana", role: null, avatar_url: null, phone: "1", language: "es", updated_at: NOW_ISO },
    ],
    [
      "gyms",
      { id: "g1", name: "Iron", slug: "iron", currency: "ARS", timezone: "Europe/Rome", is_public: 1, practitioners_can_collect_payments: 1, updated_at: T },
      {
        id: "g1", name: "Iron", slug: "iron", description: null, logo_url: null, address: null, city: null, country: null,
        phone: null, email: null, currency: "ARS", timezone: "Europe/Rome", is_public: true, updated_at: NOW_ISO,
      },
    ],
    [
      "gym_memberships",
      { id: "m1", gym_id: "g1", profile_id: "u1", role: "admin", status: "active", joined_at: T, expires_at: null, updated_at: T },
      { id: "m1", gym_id: "g1", profile_id: "u1", role: "admin", status: "active", joined_at: T_ISO, expires_at: null },
    ],
    [
      "gym_invite_codes",
      { id: "i1", gym_id: "g1", code: "ABC123", created_by: "u1", expires_at: T + 1, max_uses: null, current_uses: 2 },
      { id: "i1", gym_id: "g1", code: "ABC123", created_by: "u1", expires_at: "2024-05-01T12:00:01.000Z", max_uses: null, current_uses: 2 },
    ],
    [
      "gym_class_templates",
      { id: "c1", gym_id: "g1", name: "Yoga", day_of_week: 0, start_time: "18:00", duration_min: 60, is_active: 0, class_type: "group", updated_at: T },
      {
        id: "c1", gym_id: "g1", name: "Yoga", description: null, day_of_week: 0, start_time: "18:00", duration_min: 60,
        instructor_id: null, instructor_name: null, location: null, max_capacity: null, is_active: false, class_type: "group",
      },
    ],
    [
      "gym_class_instances",
      { id: "ci1", template_id: "c1", gym_id: "g1", name: "Yoga", date: "2025-05-05", start_time: "18:00", duration_min: 60, max_capacity: 12, status: "scheduled" },
      {
        id: "ci1", template_id: "c1", gym_id: "g1", name: "Yoga", date: "2025-05-05", start_time: "18:00", duration_min: 60,
        instructor_id: null, instructor_name: null, location: null, max_capacity: 12, status: "scheduled", notes: null,
      },
    ],
    [
      "routines",
      { id: "r1", trainer_id: "u1", client_id: null, gym_id: "g1", name: "Push", is_active: 0, is_template: 1, created_as_gym_admin: 1 },
      { id: "r1", trainer_id: "u1", client_id: null, gym_id: "g1", name: "Push", is_active: false, is_template: true, created_as_gym_admin: true, progression_type: null },
    ],
    [
      "routine_days",
      { id: "d1", routine_id: "r1", day_name: "day-1", weekday: null, order: 0 },
      { id: "d1", routine_id: "r1", day_name: "day-1", weekday: null, order: 0 },
    ],
    [
      "exercises",
      { id: "e1", routine_day_id: "d1", name: "Squat", sets: 3, reps: "8-10", weight: "100", rest_seconds: 90, target_rpe: 8, order: 1 },
      { id: "e1", routine_day_id: "d1", name: "Squat", youtube_url: null, sets: 3, reps: "8-10", weight: "100", rest_seconds: 90, target_rpe: 8, notes: null, order: 1 },
    ],
    [
      "exercise_sets",
      { id: "s1", exercise_id: "e1", set_number: 1, reps: "8-10", target_weight: null, set_type: "warmup" },
      { id: "s1", exercise_id: "e1", set_number: 1, reps: "8-10", target_reps: 8, target_weight: null, target_rpe: null, rest_seconds: null, set_type: "warmup", notes: null },
    ],
    [
      "finance_categories",
      { id: "f1", gym_id: "g1", name: "Dues", type: "income", is_default: 1, sort_order: 2, archived: 0 },
      { id: "f1", gym_id: "g1", name: "Dues", type: "income", is_default: true, sort_order: 2, archived: false },
    ],
    [
      "gym_finances",
      { id: "t1", gym_id: "g1", category_id: "f1", amount: 12.5, currency: "ARS", recorded_by: "u1", transaction_date: "2025-05-01", source: "dues" },
      { id: "t1", gym_id: "g1", category_id: "f1", amount: 12.5, currency: "ARS", description: null, client_id: null, recorded_by: "u1", transaction_date: "2025-05-01" },
    ],
    [
      "gym_member_billing",
      { id: "b1", gym_id: "g1", profile_id: "u2", amount: 50, currency: "ARS", period: "monthly", cycle_start: "2025-01-01", paid_through: "2025-06-01", status: "active", updated_at: T },
      { id: "b1", gym_id: "g1", profile_id: "u2", amount: 50, currency: "ARS", period: "monthly", cycle_start: "2025-01-01", status: "active" },
    ],
    [
      "gym_services",
      { id: "sv1", gym_id: "g1", name: "Physio", kind: "individual", duration_min: 45, price: 30, currency: "ARS", capacity: 1, active: 1, updated_at: T },
      { id: "sv1", gym_id: "g1", name: "Physio", description: null, kind: "individual", duration_min: 45, price: 30, currency: "ARS", capacity: 1, color: null, active: true },
    ],
    [
      "gym_service_practitioners",
      { id: "sp1", gym_id: "g1", service_id: "sv1", practitioner_id: "u3" },
      { id: "sp1", gym_id: "g1", service_id: "sv1", practitioner_id: "u3" },
    ],
    [
      "gym_practitioner_availability",
      { id: "av1", gym_id: "g1", practitioner_id: "u3", weekday: 1, start_time: "09:00", end_time: "13:00", updated_at: T },
      { id: "av1", gym_id: "g1", practitioner_id: "u3", weekday: 1, start_time: "09:00", end_time: "13:00" },
    ],
    [
      "gym_practitioner_time_off",
      { id: "to1", gym_id: "g1", practitioner_id: "u3", starts_at: T, ends_at: T + 3600 },
      { id: "to1", gym_id: "g1", practitioner_id: "u3", starts_at: T_ISO, ends_at: "2024-05-01T13:00:00.000Z", reason: null },
    ],
    [
      "gym_service_patients",
      { id: "pt1", gym_id: "g1", full_name: "Luis", phone: null },
      { id: "pt1", gym_id: "g1", profile_id: null, full_name: "Luis", phone: null, email: null, notes: null, created_by: null },
    ],
    [
      "gym_service_patient_notes",
      { id: "n1", gym_id: "g1", patient_id: "pt1", author_id: "u3", body: "ok", updated_at: T },
      { id: "n1", gym_id: "g1", patient_id: "pt1", author_id: "u3", body: "ok" },
    ],
    [
      "gym_service_patient_consents",
      { id: "co1", gym_id: "g1", patient_id: "pt1", recorded_by: "u3", recorded_at: T, revoked_at: T + 60 },
      { id: "co1", gym_id: "g1", patient_id: "pt1", recorded_by: "u3", recorded_at: T_ISO, form_reference: null, revoked_at: "2024-05-01T12:01:00.000Z", revoked_by: null },
    ],
  ])("%s", (table, row, expected) => {
    const mapped = map(table, row);
    expect(mapped).toStrictEqual(expected);
    // Field order is part of the request body.
    expect(Object.keys(mapped ?? {})).toEqual(Object.keys(expected));
  });

  it.each([
    ["an empty timezone is left out", { timezone: "" }, false],
    ["a zone is sent", { timezone: "Europe/Rome" }, true],
  ])("gyms: %s", (_label, patch, sent) => {
    const mapped = map("gyms", { id: "g1", name: "Iron", currency: "USD", is_public: 0, ...patch });
    expect(mapped !== null && "timezone" in mapped).toBe(sent);
    expect(mapped?.is_public).toBe(false);
  });

  it.each([
    ["8-10", 8],
    ["12", 12],
    ["AMRAP", 0],
  ])("exercise set reps %s is sent with target_reps %s", (reps, target) => {
    expect(map("exercise_sets", { id: "s1", exercise_id: "e1", set_number: 1, reps, set_type: "working" })?.target_reps).toBe(target);
  });

  it.each([
    ["gym_services", { active: true }, true],
    ["gym_services", { active: 0 }, false],
    ["routines", { is_active: true }, false],
  ])("%s flag %j", (table, patch, expected) => {
    const mapped = map(table, { id: "x", trainer_id: "u", name: "n", ...patch });
    expect(mapped?.[table === "gym_services" ? "active" : "is_active"]).toBe(expected);
  });

  it("a required instant that is not a number fails loudly instead of sending garbage", () => {
    expect(() => map("gym_memberships", { id: "m1", joined_at: "yesterday" })).toThrow(TypeError);
  });
});
