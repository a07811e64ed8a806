// A booking that the local backend refuses takes the patient registered with it away, on this device and on the server.
import { randomUUID } from "node:crypto";
import type { StoreApi } from "zustand";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { joinAsMember, signUpPerson, type Person } from "../../../../test/gymPeople";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../../test/localBackend";
import { startSqlDriver, type SqlDriver } from "../../../../test/sqlDriver";
import { startSyncStack, type SyncStack } from "../../../../test/syncStack";
import type { ServicesState } from "../servicesStore";
import type { PatientChoice } from "./resolvePatient";

const PORT = await backendPort(process.env.KORVANE_PATIENT_TEST_BACKEND_PORT);
const PASSWORD = "correct horse 48";
// Cycles on a busy machine can be slow; each test waits for its state, within its own longer time-out.
const CYCLES_TIMEOUT_MS = 45_000;
const TEST_TIMEOUT_MS = 60_000;

let backend: LocalBackend;
let driver: SqlDriver;
let stack: SyncStack;
let store: StoreApi<ServicesState>;
let owner: Person;
let member: Person;
let gymId: string;
const serviceId = randomUUID();

/** A time of the day after tomorrow in UTC: the practitioner is off from 10:00 to 14:00. */
function dayAfterTomorrowAt(hour: number): number {
  const t = new Date();
  t.setUTCDate(t.getUTCDate() + 2);
  t.setUTCHours(hour, 0, 0, 0);
  return t.getTime();
}
const TIME_OFF = dayAfterTomorrowAt(11);

async function must<T>(answer: PromiseLike<{ data: T; error: unknown }>): Promise<T> {
  const { data, error } = await answer;
  if (error) throw new Error(`backend refused: ${JSON.stringify(error)}`);
  return data;
}

const serverPatients = () => backend.sql(`select coalesce(string_agg(id::text, ',' order by id), '') from gym_service_patients where gym_id = '${gymId}'`);
const localPatients = async () => (await stack.rows("SELECT id FROM gym_service_patients WHERE gym_id = ? ORDER BY id", [gymId])).map((r) => String(r.id));
const pendingCalls = async () => (await stack.rows("SELECT fn FROM sync_rpc_queue WHERE status = 'pending' ORDER BY rowid")).map((r) => String(r.fn));

/** Cycles, as the app's scheduler would, until the check passes: the compensation of a refusal runs beside the cycles. */
async function syncUntil(check: () => Promise<void>): Promise<void> {
  await vi.waitFor(
    async () => {
      await stack.service.sync();
      await check();
    },
    { timeout: CYCLES_TIMEOUT_MS, interval: 200 },
  );
}

async function state() {
  return { local: await localPatients(), server: serverPatients(), pending: await pendingCalls() };
}

async function book(patient: PatientChoice, startsAt: number): Promise<void> {
  await store.getState().reload();
  await store.getState().createAppointment({ serviceId, practitionerId: owner.id, startsAt, patient, location: null });
}

beforeAll(async () => {
  backend = startLocalBackend("refused-patient-test-backend", PORT);
  owner = await signUpPerson(backend, "owner", PASSWORD);
  member = await signUpPerson(backend, "member", PASSWORD);
  gymId = (await must(owner.client.rpc("create_gym", { p_name: `Patients ${randomUUID().slice(0, 6)}`, p_is_public: false }))) as string;
  await joinAsMember(backend, owner.client, member, gymId);
  await must(owner.client.from("gyms").update({ timezone: "UTC" }).eq("id", gymId));
  await must(
    owner.client.from("gym_services").insert({ id: serviceId, gym_id: gymId, name: "Massage", kind: "individual", duration_min: 60, price: 40, currency: "EUR", capacity: 1 }),
  );
  await must(owner.client.from("gym_service_practitioners").insert({ id: randomUUID(), gym_id: gymId, service_id: serviceId, practitioner_id: owner.id }));
  await must(
    owner.client.from("gym_practitioner_availability").insert(
      [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ id: randomUUID(), gym_id: gymId, practitioner_id: owner.id, weekday, start_time: "00:00", end_time: "24:00" })),
    ),
  );
  await must(
    owner.client.from("gym_practitioner_time_off").insert({
      id: randomUUID(),
      gym_id: gymId,
      practitioner_id: owner.id,
      starts_at: new Date(dayAfterTomorrowAt(10)).toISOString(),
      ends_at: new Date(dayAfterTomorrowAt(14)).toISOString(),
    }),
  );
  driver = await startSqlDriver();
  stack = await startSyncStack({ url: backend.url, anonKey: backend.anonKey, email: owner.email, password: PASSWORD, driver });
  await stack.service.sync();
  // Imported after the stack, so the store shares the stack's database and queue modules.
  const { createServicesStore } = await import("../servicesStore");
  store = createServicesStore({
    sync: { syncAfterWrite: async () => {}, refreshRpcQueueStatus: async () => {} },
    subscribeRpcDeadLetter: (listener) => stack.service.subscribeRpcDeadLetter(listener),
  });
  await store.getState().load(gymId, { role: "owner", userId: owner.id });
}, 180_000);

afterAll(async () => {
  await driver?.stop();
  backend?.stop();
}, 60_000);

describe("a booking refused for a person registered with it", () => {
  it.each<[string, () => PatientChoice]>([
    ["a new external person", () => ({ kind: "external", fullName: "Walk In", phone: "555-0142" })],
    ["a member booked for the first time", () => ({ kind: "member", profileId: member.id })],
  ])("leaves no patient for %s, here or on the server", async (_label, choice) => {
    await book(choice(), TIME_OFF);
    expect(await localPatients()).toHaveLength(1);

    await syncUntil(async () => expect(await state()).toEqual({ local: [], server: "", pending: [] }));
    expect(store.getState().rejections.at(-1)).toMatchObject({ fn: "create_service_appointment", code: "PRACTITIONER_TIME_OFF" });
    await stack.service.sync();
    expect(await localPatients()).toEqual([]);
  }, TEST_TIMEOUT_MS);

  it("leaves none when the patient's row never reached the server before the refusal", async () => {
    await backend.armFault({ path: "/rest/v1/gym_service_patients", mode: "503", count: 1000 });
    try {
      await book({ kind: "external", fullName: "Never Sent", phone: "555-0143" }, TIME_OFF);
      await stack.service.sync();
      await vi.waitFor(async () => expect(await localPatients()).toEqual([]));
    } finally {
      await backend.clearFaults();
    }
    await syncUntil(async () => expect(await state()).toEqual({ local: [], server: "", pending: [] }));
  }, TEST_TIMEOUT_MS);

  it("keeps a person who was booked again before the refusal came", async () => {
    stack.network.up = false;
    await book({ kind: "external", fullName: "Booked Twice", phone: "555-0144" }, TIME_OFF);
    const [patientId] = await localPatients();
    const [refused] = await stack.rows("SELECT id FROM gym_service_appointments");
    await book({ kind: "existing", patientId }, dayAfterTomorrowAt(16));
    stack.network.up = true;

    // Once the refusal is recorded its compensation is over, whatever it chose.
    const refusalRecorded = () => stack.modules.failures.getFailures().some((f) => f.rowId === refused.id);
    await syncUntil(async () => {
      expect(refusalRecorded()).toBe(true);
      expect(await pendingCalls()).toEqual([]);
    });
    expect(backend.sql(`select status from gym_service_attendees where patient_id = '${patientId}'`)).toBe("booked");
    await stack.service.sync();
    expect(await state()).toEqual({ local: [patientId], server: patientId, pending: [] });
  }, TEST_TIMEOUT_MS);
});
