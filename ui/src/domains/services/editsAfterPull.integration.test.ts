// The services store's edits of existing rows over the real SQL plugin: a change the mirror took after the form opened stands.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import type { ServicesViewer } from "./servicesModel";
import { createServicesStore, type ServicesState } from "./servicesStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const ADMIN: ServicesViewer = { role: "admin", userId: "admin-1" };
const NOW = Date.parse("2026-12-16T12:00:00Z");
const T = Math.floor(NOW / 1000) - 86_400;

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);

beforeEach(async () => {
  for (const table of ["gyms", "gym_services", "gym_service_patients"]) await sql(`DELETE FROM ${table}`);
  await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Gym', 'EUR', 'UTC', ?, ?)", [GYM, T, T]);
  await sql(
    "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_by, created_at, updated_at) VALUES ('pat-1', ?, 'Ada Client', '555-0100', 'admin-1', ?, ?)",
    [GYM, T, T],
  );
  await sql(
    "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, created_at, updated_at) VALUES ('svc-1', ?, 'Massage', 'group', 45, 20, 'EUR', 8, ?, ?)",
    [GYM, T, T],
  );
});

async function openedStore() {
  const sync = { syncAfterWrite: vi.fn(async () => {}), refreshRpcQueueStatus: vi.fn(async () => {}) };
  const store = createServicesStore({ sync, now: () => NOW });
  await store.getState().load(GYM, ADMIN);
  return { store, sync };
}

// Each form's save after a pull wrote the other device's change into the mirror (not pending, as a pull leaves it).
const CASES: {
  form: string;
  pulled: string;
  save(store: ServicesState): Promise<unknown>;
  read: string;
  expected: Record<string, unknown>;
}[] = [
  {
    form: "the patient form saving its notes",
    pulled: "UPDATE gym_service_patients SET phone = '555-0199' WHERE id = 'pat-1'",
    save: (store) => store.updatePatient("pat-1", { notes: " Knee surgery in 2024 " }),
    read: "SELECT full_name, phone, notes, pending_sync FROM gym_service_patients",
    expected: { full_name: "Ada Client", phone: "555-0199", notes: "Knee surgery in 2024", pending_sync: 1 },
  },
  {
    form: "the service form saving its price",
    pulled: "UPDATE gym_services SET name = 'Deep massage', duration_min = 60, capacity = 10 WHERE id = 'svc-1'",
    save: (store) => store.updateService("svc-1", { price: 25 }),
    read: "SELECT name, duration_min, price, capacity, currency, pending_sync FROM gym_services",
    expected: { name: "Deep massage", duration_min: 60, price: 25, capacity: 10, currency: "EUR", pending_sync: 1 },
  },
];

describe("an edit saved after another device's change reached the mirror", () => {
  it.each(CASES)("keeps that change for $form", async ({ pulled, save, read, expected }) => {
    const { store, sync } = await openedStore();
    await sql(pulled);
    await save(store.getState());
    expect(await rows(read)).toEqual([expected]);
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the patient form", (store: ServicesState) => store.updatePatient("pat-1", {})],
    ["the service form", (store: ServicesState) => store.updateService("svc-1", {})],
  ])("writes nothing when %s changed nothing", async (_form, save) => {
    const { store, sync } = await openedStore();
    await save(store.getState());
    const stamps = "SELECT updated_at, pending_sync FROM gym_services UNION ALL SELECT updated_at, pending_sync FROM gym_service_patients";
    expect(await rows(stamps)).toEqual([
      { updated_at: T, pending_sync: 0 },
      { updated_at: T, pending_sync: 0 },
    ]);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });

  it("checks the row as it will stand: seats typed for a group the other device made individual are refused", async () => {
    const { store } = await openedStore();
    await sql("UPDATE gym_services SET kind = 'individual', capacity = 1 WHERE id = 'svc-1'");
    await expect(store.getState().updateService("svc-1", { capacity: 12 })).rejects.toThrow(
      "services.validation.individualCapacity",
    );
    expect(await rows("SELECT kind, capacity, pending_sync FROM gym_services")).toEqual([
      { kind: "individual", capacity: 1, pending_sync: 0 },
    ]);
  });
});
