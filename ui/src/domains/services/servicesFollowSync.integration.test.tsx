// The services screens over the real SQL plugin show rows a completed sync brought, and leave a half-filled dialog as typed.
import { act, cleanup, configure, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import type { Gym, Profile } from "../../backend/mappers";
import { ToastProvider } from "../../components/toasts";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { authStore } from "../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../session/gym/gymStore";
import { resetDomainStore } from "../../session/resetDomainStores";
import { syncService } from "../../sync/engine/syncService";
import { syncStore } from "../../sync/status/syncStore";
import { dateKeyInZone } from "../../lib/time/zonedTime";
import Agenda from "./agenda/Agenda";
import Patients from "./patients/Patients";
import Services from "./catalogue/Services";

useFreshLocalDatabase();
// Every screen read goes through the real SQL driver, which a busy machine slows well past the default wait.
configure({ asyncUtilTimeout: 15000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const T = 1_780_000_000;
const OWNER: Profile = { id: "owner", email: "olga@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym: Gym = {
  id: GYM,
  name: "Gym",
  currency: "EUR",
  timezone: "Europe/Madrid",
  practitionersCanCollectPayments: false,
  isPublic: false,
  createdAt: "",
  updatedAt: "",
};

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);

beforeEach(async () => {
  for (const table of [
    "gyms",
    "profiles",
    "gym_memberships",
    "gym_services",
    "gym_service_practitioners",
    "gym_service_patients",
    "gym_service_appointments",
    "gym_service_attendees",
  ]) {
    await sql(`DELETE FROM ${table}`);
  }
  await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Gym', 'EUR', 'Europe/Madrid', ?, ?)", [GYM, T, T]);
  await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES (?, ?, ?, ?)", [OWNER.id, OWNER.email, OWNER.fullName, T]);
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES ('ms-owner', ?, 'owner', 'owner', 'active', ?, ?, ?)",
    [GYM, T, T, T],
  );
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
  resetDomainStore("servicesStore");
  authStore.setState({ profile: OWNER, isAuthenticated: true });
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    membership: { id: "ms-owner", gymId: GYM, profileId: OWNER.id, role: "owner", status: "active", joinedAt: "", createdAt: "", updatedAt: "" },
    loaded: true,
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const completeSync = () => act(async () => syncStore.setState({ lastSyncAt: Date.now() }));

describe("after a sync", () => {
  it("the catalogue lists a pulled service while a new service's name stays as typed", async () => {
    render(
      <ToastProvider>
        <Services />
      </ToastProvider>,
    );
    fireEvent.click((await screen.findAllByRole("button", { name: "New service" }))[0]!);
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Half typed" } });
    await sql(
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at) VALUES ('s-pulled', ?, 'Pulled massage', 'individual', 45, 30, 'EUR', 1, 1, ?, ?)",
      [GYM, T, T],
    );
    await completeSync();
    expect(await screen.findByText("Pulled massage")).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Name")).toHaveValue("Half typed");
  });

  it("the patients list shows a pulled patient while a new patient's name stays as typed", async () => {
    render(
      <ToastProvider>
        <Patients />
      </ToastProvider>,
    );
    fireEvent.click((await screen.findAllByRole("button", { name: "New patient" }))[0]!);
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Full name"), { target: { value: "Half typed" } });
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_by, created_at, updated_at) VALUES ('p-pulled', ?, 'Pulled Patient', '555 0101', 'owner', ?, ?)",
      [GYM, T, T],
    );
    await completeSync();
    expect(await screen.findByText("Pulled Patient")).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Full name")).toHaveValue("Half typed");
  });

  it("the agenda shows a pulled appointment while a new appointment's location stays as typed", async () => {
    await sql(
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at) VALUES ('s-1', ?, 'Physio', 'individual', 60, 30, 'EUR', 1, 1, ?, ?)",
      [GYM, T, T],
    );
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_by, created_at, updated_at) VALUES ('p-1', ?, 'Pulled Patient', '555 0101', 'owner', ?, ?)",
      [GYM, T, T],
    );
    render(
      <ToastProvider>
        <Agenda />
      </ToastProvider>,
    );
    fireEvent.click((await screen.findAllByRole("button", { name: "New appointment" }))[0]!);
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Location (optional)"), { target: { value: "Room half typed" } });

    // Midday UTC of the gym's today is still that day in Madrid.
    const [year, month, day] = dateKeyInZone(Date.now(), "Europe/Madrid").split("-").map(Number);
    const startsAt = Date.UTC(year, month - 1, day, 11) / 1000;
    await sql(
      "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES ('a-1', ?, 's-1', 'owner', ?, ?, ?, ?)",
      [GYM, startsAt, startsAt + 3600, T, T],
    );
    await sql(
      "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES ('at-1', ?, 'a-1', 'p-1', ?, ?, ?)",
      [GYM, T, T, T],
    );
    await completeSync();
    expect(await screen.findByRole("button", { name: /Physio.*Pulled Patient/ })).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Location (optional)")).toHaveValue("Room half typed");
  });
});
