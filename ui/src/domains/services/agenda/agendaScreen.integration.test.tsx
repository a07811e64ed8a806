// The agenda's booking dialog over the real mirror: services that arrive after it opened, their order, and the day shown after booking.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import type { Gym, Profile } from "../../../backend/mappers";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import { shiftDateKey } from "../../../lib/time/zonedTime";
import { authStore } from "../../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../../session/gym/gymStore";
import { resetDomainStore } from "../../../session/resetDomainStores";
import { syncService } from "../../../sync/engine/syncService";
import { syncStore } from "../../../sync/status/syncStore";
import Agenda from "./Agenda";

useFreshLocalDatabase();
configure({ asyncUtilTimeout: 15000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const T = Math.floor(Date.now() / 1000) - 86_400;
const OWNER: Profile = { id: "owner", email: "olga@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym: Gym = {
  id: GYM,
  name: "Gym",
  currency: "EUR",
  timezone: "UTC",
  practitionersCanCollectPayments: false,
  isPublic: false,
  createdAt: "",
  updatedAt: "",
};

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

/** A Monday at least a week ahead, on the gym's (UTC) calendar, so its morning is always bookable. */
function mondayAhead(): string {
  let key = shiftDateKey(new Date().toISOString().slice(0, 10), 7);
  while (new Date(`${key}T00:00:00Z`).getUTCDay() !== 1) key = shiftDateKey(key, 1);
  return key;
}

beforeEach(async () => {
  for (const table of ["gyms", "profiles", "gym_memberships", "gym_services", "gym_service_practitioners", "gym_practitioner_availability", "gym_service_appointments", "gym_service_attendees", "gym_service_patients"]) {
    await sql(`DELETE FROM ${table}`);
  }
  await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Gym', 'EUR', 'UTC', ?, ?)", [GYM, T, T]);
  await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES ('owner', 'olga@gym.test', 'Olga Owner', ?)", [T]);
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES ('ms-owner', ?, 'owner', 'owner', 'active', ?, ?, ?)",
    [GYM, T, T, T],
  );
  authStore.setState({ profile: OWNER, isAuthenticated: true });
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    membership: { id: "ms-owner", gymId: GYM, profileId: "owner", role: "owner", status: "active", joinedAt: "", createdAt: "", updatedAt: "" },
    loaded: true,
  });
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
  resetDomainStore("servicesStore");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** What the first sync brings: two services in the owner's hands and Monday morning hours. */
async function firstSyncArrives() {
  for (const [id, name] of [["s-zen", "Zen massage"], ["s-acu", "Acupuncture"]]) {
    await sql(
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at) VALUES (?, ?, ?, 'individual', 45, 30, 'EUR', 1, 1, ?, ?)",
      [id, GYM, name, T, T],
    );
    await sql("INSERT INTO gym_service_practitioners (id, gym_id, service_id, practitioner_id, created_at) VALUES (?, ?, ?, 'owner', ?)", [`as-${id}`, GYM, id, T]);
  }
  await sql(
    "INSERT INTO gym_practitioner_availability (id, gym_id, practitioner_id, weekday, start_time, end_time, created_at, updated_at) VALUES ('w-mon', ?, 'owner', 1, '09:00', '13:00', ?, ?)",
    [GYM, T, T],
  );
  syncStore.setState({ lastSyncAt: Date.now() });
}

describe("Booking dialog", () => {
  it("takes the services that arrive after it opened, lists them by name, and the agenda then shows the day booked", async () => {
    render(<Agenda />);
    fireEvent.click((await screen.findAllByRole("button", { name: "New appointment" }))[0]!);
    const dialog = within(await screen.findByRole("dialog", { name: "New appointment" }));
    expect(dialog.getByText("There are no services you can book yet.")).toBeInTheDocument();

    await firstSyncArrives();
    const serviceSelect = await dialog.findByLabelText("Service");
    await waitFor(() => expect(serviceSelect).toHaveValue("s-acu"));
    expect(within(serviceSelect).getAllByRole("option").map((option) => option.textContent)).toEqual(["Acupuncture", "Zen massage"]);
    expect(dialog.getByLabelText("Practitioner")).toHaveValue("owner");

    const monday = mondayAhead();
    fireEvent.change(dialog.getByLabelText("Date"), { target: { value: monday } });
    fireEvent.click(await dialog.findByRole("button", { name: "09:00" }));
    fireEvent.click(dialog.getByRole("tab", { name: "New person" }));
    fireEvent.change(dialog.getByLabelText("Full name"), { target: { value: "Nina New" } });
    fireEvent.change(dialog.getByLabelText("Phone"), { target: { value: "555 0303" } });
    fireEvent.click(dialog.getByRole("button", { name: "Book" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT service_id, starts_at FROM gym_service_appointments")).toEqual([
      { service_id: "s-acu", starts_at: Date.parse(`${monday}T09:00:00Z`) / 1000 },
    ]);
    expect(await screen.findByText("Nina New")).toBeInTheDocument();
  });
});
