// The patient, note and consent actions of the services store against the real SQL plugin.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import type { ServicesViewer } from "../servicesModel";
import { createServicesStore } from "../servicesStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const NOW = Date.parse("2026-12-16T12:00:00Z");
const T = Math.floor(NOW / 1000) - 86_400;
const OWNER: ServicesViewer = { role: "owner", userId: "owner-1" };
const PRAC: ServicesViewer = { role: "practitioner", userId: "prac-1" };
const COLLEAGUE: ServicesViewer = { role: "practitioner", userId: "prac-2" };

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async <R = Record<string, unknown>>(query: string, values: unknown[] = []) =>
  (await getDatabase()).select<R>(query, values);

const TABLES = [
  "gyms",
  "profiles",
  "gym_service_patients",
  "gym_service_appointments",
  "gym_service_attendees",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
  "sync_pending_rows",
];

beforeEach(async () => {
  for (const table of TABLES) await sql(`DELETE FROM ${table}`).catch(() => undefined);
  await sql(
    "INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at, pending_sync) VALUES (?, 'Gym', 'EUR', 'UTC', ?, ?, 0)",
    [GYM, T, T],
  );
  await sql("INSERT INTO profiles (id, email, full_name, created_at, updated_at) VALUES ('prac-2', 'p2@x.test', ' Pia Two ', ?, ?)", [T, T]);
  // p-shared: registered by the owner, seated with both practitioners; p-member: a member's patient row.
  for (const [id, profileId, createdBy] of [
    ["p-shared", null, "owner-1"],
    ["p-member", "m-1", "prac-1"],
  ]) {
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, profile_id, full_name, phone, created_by, created_at, updated_at) VALUES (?, ?, ?, 'Ana', '12', ?, ?, ?)",
      [id, GYM, profileId, createdBy, T, T],
    );
  }
  for (const practitioner of ["prac-1", "prac-2"]) {
    await sql(
      "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES (?, ?, 'svc', ?, ?, ?, ?, ?)",
      [`a-${practitioner}`, GYM, practitioner, T, T + 3600, T, T],
    );
    await sql(
      "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES (?, ?, ?, 'p-shared', ?, ?, ?)",
      [`s-${practitioner}`, GYM, `a-${practitioner}`, T, T, T],
    );
  }
});

let ids = 0;
async function storeFor(viewer: ServicesViewer) {
  const sync = { syncAfterWrite: vi.fn(async () => {}), refreshRpcQueueStatus: vi.fn(async () => {}) };
  const markPendingSync = vi.fn(async () => {});
  const store = createServicesStore({ sync, markPendingSync, now: () => NOW, newId: () => `new-${++ids}` });
  await store.getState().load(GYM, viewer);
  return { store, actions: store.getState(), markPendingSync };
}

const noteIds = (store: Awaited<ReturnType<typeof storeFor>>["store"]) =>
  (store.getState().patientNotes["p-shared"] ?? []).map((n) => n.body);

describe("patient notes and consent", () => {
  it("shows a colleague's note only while the patient's consent is active", async () => {
    const colleague = await storeFor(COLLEAGUE);
    await colleague.actions.addPatientNote("p-shared", "  from colleague  ");
    const me = await storeFor(PRAC);
    await me.actions.addPatientNote("p-shared", "mine");
    expect(noteIds(me.store)).toEqual(["mine"]);

    await me.actions.loadPatientConsents("p-shared");
    await me.actions.recordPatientConsent("p-shared", "  Form #12 ");
    expect(noteIds(me.store).sort()).toEqual(["from colleague", "mine"]);
    expect(me.store.getState().noteProfileNames).toEqual({ "prac-2": "Pia Two" });
    expect(await rows("SELECT form_reference, recorded_by, pending_sync FROM gym_service_patient_consents")).toEqual([
      { form_reference: "Form #12", recorded_by: "prac-1", pending_sync: 1 },
    ]);
    await expect(me.actions.recordPatientConsent("p-shared", "")).rejects.toMatchObject({ code: "CONSENT_ALREADY_ACTIVE" });

    await colleague.actions.loadPatientConsents("p-shared");
    await colleague.actions.revokePatientConsent("p-shared");
    await me.actions.loadPatientNotes("p-shared");
    expect(noteIds(me.store)).toEqual(["mine"]);
    await expect(colleague.actions.revokePatientConsent("p-shared")).rejects.toMatchObject({ code: "NO_ACTIVE_CONSENT" });
  });

  it("lets only the author edit or delete a note, and tombstones a deleted one", async () => {
    const colleague = await storeFor(COLLEAGUE);
    await colleague.actions.addPatientNote("p-shared", "theirs");
    const me = await storeFor(PRAC);
    await me.actions.addPatientNote("p-shared", "mine");
    await me.actions.loadPatientConsents("p-shared");
    await me.actions.recordPatientConsent("p-shared", "");
    const theirs = me.store.getState().patientNotes["p-shared"]!.find((n) => n.body === "theirs")!;
    const mine = me.store.getState().patientNotes["p-shared"]!.find((n) => n.body === "mine")!;

    await expect(me.actions.updatePatientNote(theirs.id, "changed")).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    await expect(me.actions.deletePatientNote(theirs.id)).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    await expect(me.actions.updatePatientNote(mine.id, "  ")).rejects.toThrow("services.validation.noteRequired");
    await me.actions.updatePatientNote(mine.id, " edited ");
    await me.actions.deletePatientNote(mine.id);
    expect(noteIds(me.store)).toEqual(["theirs"]);
    expect(await rows("SELECT body, deleted_at IS NOT NULL AS gone FROM gym_service_patient_notes ORDER BY body")).toEqual([
      { body: "edited", gone: 1 },
      { body: "theirs", gone: 0 },
    ]);
  });

  it("lets an unrelated owner record consent but not add a note", async () => {
    await sql("DELETE FROM gym_service_attendees");
    const owner = await storeFor({ role: "owner", userId: "owner-2" });
    await expect(owner.actions.addPatientNote("p-shared", "x")).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    await expect(owner.actions.recordPatientConsent("p-shared", "r".repeat(201))).rejects.toThrow(
      "services.validation.consentReferenceTooLong",
    );
    await owner.actions.recordPatientConsent("p-shared", "r".repeat(200));
    expect(owner.store.getState().patientConsents["p-shared"]).toHaveLength(1);
    const unrelated = await storeFor({ role: "practitioner", userId: "prac-9" });
    await expect(unrelated.actions.recordPatientConsent("p-shared", "")).rejects.toMatchObject({ code: "PATIENT_NOT_FOUND" });
  });
});

describe("patient registration and edits", () => {
  it.each([
    ["client", "client-1"],
    [null, "nobody"],
  ])("refuses to register a patient for role %s and writes nothing", async (role, userId) => {
    const { actions, markPendingSync } = await storeFor({ role, userId });
    await expect(actions.createExternalPatient({ fullName: "New", phone: "555" })).rejects.toMatchObject({
      code: "NOT_ALLOWED",
    });
    expect(await rows("SELECT id FROM gym_service_patients WHERE full_name = 'New'")).toEqual([]);
    expect(markPendingSync).not.toHaveBeenCalled();
  });

  it("registers a trimmed external patient as pending and finds it in the reloaded snapshot", async () => {
    const { store, actions } = await storeFor(PRAC);
    const id = await actions.createExternalPatient({ fullName: " Bea ", phone: " 555 ", email: " ", notes: "walk-in" });
    expect(store.getState().snapshot?.patients.find((p) => p.id === id)).toMatchObject({
      fullName: "Bea",
      phone: "555",
      email: null,
      notes: "walk-in",
      createdBy: "prac-1",
      pendingSync: true,
    });
  });

  it.each([
    ["a member patient", OWNER, "p-member", { fullName: "Ana", phone: "12" }, "NOT_ALLOWED"],
    ["a colleague's patient", COLLEAGUE, "p-shared", { fullName: "Ana", phone: "12" }, "NOT_ALLOWED"],
    ["a short phone changed", OWNER, "p-shared", { fullName: "Ana", phone: "34" }, "services.validation.phoneRange"],
  ])("refuses to edit %s", async (_label, viewer, patientId, input, failure) => {
    const { actions } = await storeFor(viewer);
    await expect(actions.updatePatient(patientId, input)).rejects.toThrow(failure);
    expect(await rows("SELECT phone, pending_sync FROM gym_service_patients WHERE id = ?", [patientId])).toEqual([
      { phone: "12", pending_sync: 0 },
    ]);
  });

  it("accepts a stored short phone left unchanged", async () => {
    const { actions } = await storeFor(OWNER);
    await actions.updatePatient("p-shared", { notes: " allergic " });
    expect(await rows("SELECT notes, pending_sync FROM gym_service_patients WHERE id = 'p-shared'")).toEqual([
      { notes: "allergic", pending_sync: 1 },
    ]);
  });
});
