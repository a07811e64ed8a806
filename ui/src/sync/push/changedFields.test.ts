// What a push of a row the server already has sends, over the real push mappings.
import { describe, expect, it } from "vitest";
import type { PushTableConfig } from "../syncEngineTypes";
import { changedServerFields, editedSinceMade } from "./changedFields";
import { createCorePushTables, servicesPushTables } from "./pushTables";

const tables = [...createCorePushTables(() => Date.UTC(2026, 2, 1)), ...servicesPushTables];
const config = (name: string): PushTableConfig => {
  const found = tables.find((t) => t.tableName === name);
  if (!found) throw new Error(name);
  return found;
};

const T = 1_767_000_000;
const plan = { id: "p1", gym_id: "g1", profile_id: "m1", amount: 60, currency: "EUR", period: "monthly", cycle_start: "2026-03-01", status: "active", paid_through: null, created_at: T, updated_at: T, synced_at: T, pending_sync: 0, deleted_at: null };
const instance = { id: "c1", template_id: "t1", gym_id: "g1", name: "Spin", date: "2026-03-05", start_time: "07:30", duration_min: 45, instructor_id: "u1", instructor_name: "Ana", location: null, max_capacity: 12, status: "scheduled", notes: null, created_at: T, updated_at: T, synced_at: T, pending_sync: 0, deleted_at: null };
const set = { id: "s1", exercise_id: "e1", set_number: 1, reps: "8", target_weight: "60", target_rpe: null, rest_seconds: 90, set_type: "working", notes: null, synced_at: T, pending_sync: 0, deleted_at: null };
const consent = { id: "k1", gym_id: "g1", patient_id: "pt1", recorded_by: "u1", recorded_at: T, form_reference: "F-1", revoked_at: null, revoked_by: null, created_at: T, updated_at: T, synced_at: T, pending_sync: 0 };
const window = { id: "w1", gym_id: "g1", practitioner_id: "u3", weekday: 1, start_time: "09:00", end_time: "13:00", created_at: T, updated_at: T, synced_at: T, pending_sync: 0, deleted_at: null };
const gym = { id: "g1", name: "North", slug: "north", description: null, logo_url: null, address: null, city: null, country: null, phone: null, email: null, currency: "EUR", timezone: "Europe/Rome", is_public: 0, practitioners_can_collect_payments: 0, created_at: T, updated_at: T, synced_at: T, pending_sync: 0 };

describe("the change pushed for a row the server already has", () => {
  it.each([
    { what: "only the field changed here", table: "gym_member_billing", base: plan, edit: { status: "paused" }, sent: { status: "paused" } },
    { what: "an amount with its currency, not its period", table: "gym_member_billing", base: plan, edit: { amount: 66 }, sent: { amount: 66, currency: "EUR" } },
    { what: "a period alone", table: "gym_member_billing", base: plan, edit: { period: "weekly" }, sent: { period: "weekly" } },
    { what: "one end of a span with the other", table: "gym_practitioner_availability", base: window, edit: { end_time: "14:00" }, sent: { start_time: "09:00", end_time: "14:00" } },
    { what: "a window's weekday alone", table: "gym_practitioner_availability", base: window, edit: { weekday: 2 }, sent: { weekday: 2 } },
    { what: "an instructor's id with the name shown for it", table: "gym_class_instances", base: instance, edit: { instructor_id: "u2" }, sent: { instructor_id: "u2", instructor_name: "Ana" } },
    { what: "two unrelated fields, each alone", table: "gym_class_instances", base: instance, edit: { start_time: "08:00", notes: "Bring water" }, sent: { start_time: "08:00", notes: "Bring water" } },
    { what: "reps with the target the server reads from them", table: "exercise_sets", base: set, edit: { reps: "10-12" }, sent: { reps: "10-12", target_reps: 10 } },
    { what: "a revocation with its author, as the server's instants", table: "gym_service_patient_consents", base: consent, edit: { revoked_at: T + 60 }, sent: { revoked_at: new Date((T + 60) * 1000).toISOString(), revoked_by: null } },
    { what: "a gym's name with the stamp of the change", table: "gyms", base: gym, edit: { name: "North Side" }, sent: { name: "North Side", updated_at: "2026-03-01T00:00:00.000Z" } },
    { what: "no column the server never gets", table: "gym_member_billing", base: plan, edit: { status: "paused", paid_through: "2026-04-01", updated_at: T + 5 }, sent: { status: "paused" } },
  ])("sends $what", ({ table, base, edit, sent }) => {
    expect(changedServerFields(config(table), { ...base, ...edit, pending_sync: 1 }, base)).toEqual(sent);
  });

  // The whole row, but never its id: the change goes to the row by id.
  const whole = (table: string, row: Record<string, unknown>) => {
    const mapped = { ...config(table).mapRow(row) };
    delete mapped.id;
    return mapped;
  };

  it.each([
    { what: "no base was kept (a row pending since before bases)", table: "gym_member_billing", row: { ...plan, amount: 66 }, base: null },
    { what: "the base equals the row (it was marked pending after its write)", table: "gym_member_billing", row: { ...plan, amount: 66 }, base: { ...plan, amount: 66 } },
    { what: "the base cannot be mapped", table: "gym_service_patient_consents", row: { ...consent, form_reference: "F-2" }, base: { ...consent, recorded_at: "garbage" } },
  ])("sends every field when $what", ({ table, row, base }) => {
    expect(changedServerFields(config(table), { ...row, pending_sync: 1 }, base)).toEqual(whole(table, row));
  });
});

describe("what a row made here under a shared id changed since it was made", () => {
  it.each([
    { what: "nothing, when it is as made", edit: {}, sent: null },
    { what: "nothing for a new stamp alone", edit: { updated_at: T + 5 }, sent: null },
    { what: "the time its series moved it to", edit: { start_time: "08:00", updated_at: T + 5 }, sent: { start_time: "08:00" } },
    { what: "an instructor's name with the id it is shown for", edit: { instructor_name: "Bea" }, sent: { instructor_id: "u1", instructor_name: "Bea" } },
  ])("is $what", ({ edit, sent }) => {
    const made = { ...instance, synced_at: null, pending_sync: 1 };
    expect(editedSinceMade(config("gym_class_instances"), { ...made, ...edit }, made)).toEqual(sent);
  });
});
