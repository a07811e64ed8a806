/** A queued call's optimistic rows against the pull's page writes and prunes, through the real mirror. */
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { createPullContext } from "../pull/pullContext";
import { writePulledRows } from "../pull/pulledRows";
import type { RowWriter, ServerRecord } from "../pull/rowWriter";
import { pruneRoutines } from "../pull/pullRoutines";
import { appointmentWriter, attendeeWriter, memberBillingWriter, membershipWriter, packWriter, routineWriter } from "../pull/pullTables";
import { deadLetterRpc, enqueueRpc, getQueuedRpcs, removeQueuedRpc } from "./rpcQueue";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const ISO = "2026-03-01T10:00:00.000Z";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);
const options = () => ({ isCurrent: () => true, nowSeconds: 1_767_225_600, logger: { error: vi.fn() } });

beforeEach(async () => {
  for (const table of ["routines", "gym_member_billing", "gym_memberships", "gym_service_appointments", "gym_service_attendees", "gym_service_packs"]) {
    await sql(`DELETE FROM ${table}`);
  }
  await sql("DELETE FROM sync_rpc_queue");
  // The queue was emptied behind the queue's back; a read brings the holds in line.
  await getQueuedRpcs();
});

const localAppointment = (status: string) => () =>
  sql("INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, capacity, status, created_at, updated_at) VALUES ('a1', ?, 's', 'p', 10, 20, 1, ?, 1, 1)", [GYM, status]);
const serverAppointment = (status: string): ServerRecord => ({
  id: "a1", gym_id: GYM, service_id: "s", practitioner_id: "p", starts_at: ISO, ends_at: ISO, capacity: 1, status, created_at: ISO, updated_at: ISO,
});
const appointmentStatus = async () => (await rows("SELECT status FROM gym_service_appointments WHERE id = 'a1'"))[0]?.status;

interface Case {
  what: string;
  fn: string;
  args: Record<string, unknown>;
  writer: RowWriter;
  /** The optimistic row as the store leaves it: not pending. */
  local: () => Promise<unknown>;
  server: ServerRecord;
  read: () => Promise<unknown>;
  optimistic: unknown;
  pulled: unknown;
}

const cases: Case[] = [
  {
    what: "a routine edit",
    fn: "update_routine_with_days",
    args: { p_routine_id: "r1", p_patch: { name: "Strength base v2" }, p_days: null },
    writer: routineWriter,
    local: () => sql("INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES ('r1', 'u', ?, 'Strength base v2', 1, 2, 1, 0)", [GYM]),
    server: { id: "r1", trainer_id: "u", gym_id: GYM, name: "Strength base", is_active: true, is_template: false, created_at: ISO, updated_at: ISO },
    read: async () => (await rows("SELECT name FROM routines WHERE id = 'r1'"))[0]?.name,
    optimistic: "Strength base v2",
    pulled: "Strength base",
  },
  {
    what: "a dues payment",
    fn: "register_dues_payment",
    args: { p_billing_id: "b1", p_amount: 30, p_category_id: "c", p_paid_on: "2026-03-01", p_idempotency_key: "k1" },
    writer: memberBillingWriter,
    local: () => sql("INSERT INTO gym_member_billing (id, gym_id, profile_id, amount, currency, period, cycle_start, paid_through, status, created_at, updated_at, pending_sync) VALUES ('b1', ?, 'm', 30, 'EUR', 'monthly', '2026-02-01', '2026-04-01', 'active', 1, 2, 0)", [GYM]),
    server: { id: "b1", gym_id: GYM, profile_id: "m", amount: 30, currency: "EUR", period: "monthly", cycle_start: "2026-02-01", paid_through: "2026-03-01", status: "active", created_at: ISO, updated_at: ISO },
    read: async () => (await rows("SELECT paid_through FROM gym_member_billing WHERE id = 'b1'"))[0]?.paid_through,
    optimistic: "2026-04-01",
    pulled: "2026-03-01",
  },
  {
    what: "a booking",
    fn: "create_service_appointment",
    args: { p_appointment_id: "a1", p_service_id: "s", p_practitioner_id: "p", p_starts_at: ISO, p_patient_id: "pat", p_attendee_id: "t1", p_location: null },
    writer: appointmentWriter,
    local: localAppointment("scheduled"),
    server: serverAppointment("cancelled"),
    read: appointmentStatus,
    optimistic: "scheduled",
    pulled: "cancelled",
  },
  {
    // The call names the seat only; the session it cancels with it is held all the same.
    what: "a cancelled seat's session",
    fn: "cancel_service_attendance",
    args: { p_attendee_id: "t1" },
    writer: appointmentWriter,
    local: localAppointment("cancelled"),
    server: serverAppointment("scheduled"),
    read: appointmentStatus,
    optimistic: "cancelled",
    pulled: "scheduled",
  },
  {
    what: "an attendance mark",
    fn: "mark_service_attendance",
    args: { p_attendee_id: "t1", p_status: "attended" },
    writer: attendeeWriter,
    local: () => sql("INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, status, booked_at, created_at, updated_at) VALUES ('t1', ?, 'a1', 'pat', 'attended', 1, 1, 1)", [GYM]),
    server: { id: "t1", gym_id: GYM, appointment_id: "a1", patient_id: "pat", status: "booked", booked_at: ISO, created_at: ISO, updated_at: ISO },
    read: async () => (await rows("SELECT status FROM gym_service_attendees WHERE id = 't1'"))[0]?.status,
    optimistic: "attended",
    pulled: "booked",
  },
  {
    what: "a pack sale",
    fn: "sell_service_pack",
    args: { p_pack_id: "k1", p_patient_id: "pat", p_service_id: null, p_sessions_total: 5, p_price: 100, p_expires_on: null },
    writer: packWriter,
    local: () => sql("INSERT INTO gym_service_packs (id, gym_id, patient_id, sessions_total, sessions_used, price, currency, created_at, updated_at) VALUES ('k1', ?, 'pat', 5, 1, 100, 'EUR', 1, 1)", [GYM]),
    server: { id: "k1", gym_id: GYM, patient_id: "pat", sessions_total: 5, sessions_used: 0, price: 100, currency: "EUR", created_at: ISO, updated_at: ISO },
    read: async () => (await rows("SELECT sessions_used FROM gym_service_packs WHERE id = 'k1'"))[0]?.sessions_used,
    optimistic: 1,
    pulled: 0,
  },
  {
    what: "a cancelled staff invitation",
    fn: "cancel_staff_invite",
    args: { p_gym_id: GYM, p_profile_id: "m", p_role: "admin" },
    writer: membershipWriter,
    local: () => sql("INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at, pending_sync, deleted_at) VALUES ('i1', ?, 'm', 'admin', 'pending', 1, 1, 1, 0, 5)", [GYM]),
    server: { id: "i1", gym_id: GYM, profile_id: "m", role: "admin", status: "pending", joined_at: ISO, created_at: ISO, updated_at: ISO },
    read: async () => (await rows("SELECT deleted_at FROM gym_memberships WHERE id = 'i1'"))[0]?.deleted_at,
    optimistic: 5,
    pulled: 5,
  },
];

describe("a queued call's optimistic rows", () => {
  it.each(cases)("$what: a page write leaves them until the call is replayed", async (c) => {
    const entry = await enqueueRpc(c.fn, c.args);
    await c.local();
    await writePulledRows(c.writer, [c.server], options());
    expect(await c.read()).toEqual(c.optimistic);

    await removeQueuedRpc(entry);
    await writePulledRows(c.writer, [c.server], options());
    expect(await c.read()).toEqual(c.pulled);
  });

  it("are the server's again once their call is given up", async () => {
    const [c] = cases;
    const entry = await enqueueRpc(c.fn, c.args);
    await c.local();
    await deadLetterRpc(entry, new Error("refused"));
    await writePulledRows(c.writer, [c.server], options());
    expect(await c.read()).toEqual(c.pulled);
  });

  it("stay held after a reload, from the queue as stored", async () => {
    const [c] = cases;
    await sql("INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q1', ?, ?, 1)", [c.fn, JSON.stringify(c.args)]);
    await c.local();
    await getQueuedRpcs();
    await writePulledRows(c.writer, [c.server], options());
    expect(await c.read()).toEqual(c.optimistic);
  });

  it("are not pruned before the server has them, though the queue was empty when the pull began", async () => {
    await sql("INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES ('copy', 'u', ?, 'Copy', 1, 1, NULL, 0)", [GYM]);
    await sql("INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES ('gone', 'u', ?, 'Gone', 1, 1, 1, 0)", [GYM]);
    await enqueueRpc("assign_template_to_client", { p_template_id: "t", p_client_id: "m", p_new_routine_id: "copy" });
    const ctx = createPullContext({} as never, () => true, { logger: console, nowMs: 0 });
    await pruneRoutines(ctx, GYM, []);
    expect((await rows("SELECT id FROM routines ORDER BY id")).map((r) => r.id)).toEqual(["copy"]);
  });
});
