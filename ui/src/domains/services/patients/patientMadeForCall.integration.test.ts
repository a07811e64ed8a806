// The patient a refused booking registered for itself goes with the booking, over the real local database.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import { hardDeleteRow } from "../../../sync/push/pendingRows";
import type { HardDeleteRow, RpcQueueEntry } from "../../../sync/rpcTypes";
import { discardPatientMadeFor, registerMadePatientDiscard } from "../../../sync/queue/patientsMadeForCalls";
import { isRowHeld } from "../../../sync/queue/queuedCallHolds";
import { markUnremovedRows, removeMarkedRows } from "../../../sync/queue/refusedCallCleanup";
import { deadLetterRpc, deleteMirrorRow, enqueueRpc, getQueuedRpcs, removeQueuedRpc } from "../../../sync/queue/rpcQueue";
import { compensateServiceRpc, createServiceAppointmentArgs } from "../../../sync/queue/serviceRpc";
import { discardUnusedPatientMadeFor } from "./patientMadeForCall";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
  registerMadePatientDiscard(discardUnusedPatientMadeFor);
});

const GYM = "gym-1";
const T = 1_800_000_000;
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

const TABLES = [
  "gym_service_patients",
  "gym_service_appointments",
  "gym_service_attendees",
  "gym_service_packs",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
  "sync_rpc_queue",
  "local_meta",
];

beforeEach(async () => {
  for (const table of TABLES) await sql(`DELETE FROM ${table}`);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function removals(hardDelete: HardDeleteRow = hardDeleteRow) {
  return {
    deleteMirrorRow,
    hardDeleteRow: hardDelete,
    discardPatientMadeFor: (entry: RpcQueueEntry) => discardPatientMadeFor(entry, { hardDeleteRow: hardDelete, enqueueRpc }),
  };
}

async function newPatient(id: string): Promise<void> {
  await sql(
    "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_by, created_at, updated_at, pending_sync) VALUES (?, ?, 'Walk In', '555-0142', 'u1', ?, ?, 1)",
    [id, GYM, T, T],
  );
}

async function seat(id: string, patientId: string, appointmentId: string): Promise<void> {
  await sql(
    "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES (?, ?, 's1', 'u1', ?, ?, ?, ?) ON CONFLICT DO NOTHING",
    [appointmentId, GYM, T, T + 3600, T, T],
  );
  await sql(
    "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
    [id, GYM, appointmentId, patientId, T, T, T],
  );
}

/** A booking of `patientId` queued with its optimistic appointment and seat, as the agenda writes it. */
async function booking(appointmentId: string, patientId: string, madePatient: boolean): Promise<RpcQueueEntry> {
  const seatId = `seat-${appointmentId}`;
  const args = createServiceAppointmentArgs({ appointmentId, serviceId: "s1", practitionerId: "u1", startsAt: T * 1000, patientId, attendeeId: seatId });
  const id = await enqueueRpc("create_service_appointment", args, madePatient ? { madePatientId: patientId } : {});
  await seat(seatId, patientId, appointmentId);
  const entry = (await getQueuedRpcs()).find((e) => e.id === id);
  if (!entry) throw new Error("the booking was not queued");
  return entry;
}

/** As the sync service does with a refused call: given up first, then compensated. */
async function refuse(entry: RpcQueueEntry, deps = removals()): Promise<void> {
  const refusal = { message: "PRACTITIONER_TIME_OFF" };
  await deadLetterRpc(entry.id, refusal);
  await compensateServiceRpc(entry, refusal, { ...deps, recordFailure: () => {}, markUnremovedRows });
}
const patients = async () => (await rows("SELECT id FROM gym_service_patients ORDER BY id")).map((r) => r.id);
const pending = async () => (await getQueuedRpcs()).map((e) => [e.fn, e.args.p_patient_id]);

describe("the patient of a refused booking", () => {
  it("goes here at once, with a discard queued for the server that holds the row from the pull", async () => {
    await newPatient("p1");
    await refuse(await booking("a1", "p1", true));
    expect(await patients()).toEqual([]);
    expect(await pending()).toEqual([["discard_unused_patient", "p1"]]);
    expect(isRowHeld("gym_service_patients", { id: "p1" })).toBe(true);
    expect(await rows("SELECT key FROM local_meta")).toEqual([]);

    const [discard] = await getQueuedRpcs();
    await removeQueuedRpc(discard.id);
    expect(isRowHeld("gym_service_patients", { id: "p1" })).toBe(false);
  });

  it.each<[string, (patientId: string) => Promise<unknown>]>([
    ["another seat", (p) => seat("seat-other", p, "a-other")],
    ["a pack", (p) => sql("INSERT INTO gym_service_packs (id, gym_id, patient_id, sessions_total, price, created_at, updated_at) VALUES ('k1', ?, ?, 5, 50, ?, ?)", [GYM, p, T, T])],
    ["a note", (p) => sql("INSERT INTO gym_service_patient_notes (id, gym_id, patient_id, author_id, body, created_at, updated_at, pending_sync) VALUES ('n1', ?, ?, 'u1', 'Knee', ?, ?, 1)", [GYM, p, T, T])],
    ["a consent", (p) => sql("INSERT INTO gym_service_patient_consents (id, gym_id, patient_id, recorded_at, created_at, updated_at, pending_sync) VALUES ('c1', ?, ?, ?, ?, ?, 1)", [GYM, p, T, T, T])],
    ["another queued call", (p) => enqueueRpc("sell_service_pack", { p_pack_id: "k2", p_patient_id: p, p_service_id: null, p_sessions_total: 5, p_price: 50, p_expires_on: null })],
  ])("stays while %s uses it", async (_label, use) => {
    await newPatient("p1");
    const refused = await booking("a1", "p1", true);
    await use("p1");
    await refuse(refused);
    expect(await patients()).toEqual(["p1"]);
    expect((await pending()).filter(([fn]) => fn === "discard_unused_patient")).toEqual([]);
    expect(await rows("SELECT key FROM local_meta")).toEqual([]);
  });

  it("stays when it was not registered for that booking, or the booking was accepted before", async () => {
    await newPatient("p1");
    await newPatient("p2");
    await refuse(await booking("a1", "p1", false));
    const accepted = await booking("a2", "p2", true);
    await removeQueuedRpc(accepted.id);
    await refuse(accepted);
    expect(await patients()).toEqual(["p1", "p2"]);
    expect(await pending()).toEqual([]);
  });

  it("goes even when the booking's own seat could not be removed, and a failed removal is tried again", async () => {
    await newPatient("p1");
    let failures = 1;
    const flaky = removals(async (table, id) => {
      if (table === "gym_service_patients" && failures-- > 0) throw new Error("database is locked");
      await hardDeleteRow(table, id);
    });
    const refused = await booking("a1", "p1", true);
    await refuse(refused, { ...flaky, deleteMirrorRow: async (table, id) => (table === "gym_service_attendees" ? Promise.reject(new Error("busy")) : deleteMirrorRow(table, id)) });
    expect(await patients()).toEqual(["p1"]);

    expect(await removeMarkedRows(flaky)).toBe(0);
    expect(await patients()).toEqual([]);
    expect(await pending()).toEqual([["discard_unused_patient", "p1"]]);
  });
});
