// The services screen, its service dialog and the availability screen over the real mirror.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import type { Gym, Membership, Profile } from "../../../backend/mappers";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import { authStore } from "../../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../../session/gym/gymStore";
import { resetDomainStore } from "../../../session/resetDomainStores";
import { syncService } from "../../../sync/engine/syncService";
import { syncStore } from "../../../sync/status/syncStore";
import Availability from "../availability/Availability";
import Services from "./Services";
import { servicesStore } from "../servicesStore";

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
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

function membership(role: string, profileId = OWNER.id): Membership {
  return { id: `ms-${profileId}`, gymId: GYM, profileId, role, status: "active", joinedAt: "", createdAt: "", updatedAt: "" };
}

async function seedGym(timezone = "Europe/Madrid") {
  await sql(
    "INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Gym', 'EUR', ?, ?, ?)",
    [GYM, timezone, T, T],
  );
  await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES (?, ?, ?, ?)", [OWNER.id, OWNER.email, OWNER.fullName, T]);
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES ('ms-owner', ?, 'owner', 'owner', 'active', ?, ?, ?)",
    [GYM, T, T, T],
  );
}

async function seedService(id: string, name: string, active = 1) {
  await sql(
    "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at) VALUES (?, ?, ?, 'individual', 45, 30, 'EUR', 1, ?, ?, ?)",
    [id, GYM, name, active, T, T],
  );
}

function signIn(role: string, profile: Profile = OWNER) {
  authStore.setState({ profile, isAuthenticated: true });
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, membership: membership(role, profile.id), loaded: true });
}

beforeEach(async () => {
  for (const table of ["gyms", "profiles", "gym_memberships", "gym_services", "gym_service_practitioners", "gym_practitioner_availability", "gym_practitioner_time_off"]) {
    await sql(`DELETE FROM ${table}`);
  }
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
  resetDomainStore("servicesStore");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const dialog = () => screen.getByRole("dialog");

describe("Services screen", () => {
  it("offers a first service from the empty catalogue and lists an owner-only staff on the practitioners tab", async () => {
    await seedGym();
    signIn("owner");
    render(<Services />);
    const emptyState = (await screen.findByText("No services yet")).parentElement!;
    fireEvent.click(within(emptyState).getByRole("button", { name: "New service" }));
    expect(within(dialog()).getByText("New service")).toBeInTheDocument();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));

    fireEvent.click(screen.getByRole("tab", { name: "Practitioners" }));
    expect(await screen.findByText("Olga Owner")).toBeInTheDocument();
    expect(screen.getByText("Owner")).toBeInTheDocument();
    expect(screen.getByText("0 services · 0 weekly windows · 0 time-off periods")).toBeInTheDocument();
  });

  it("lists active services before retired ones and reactivates a retired one", async () => {
    await seedGym();
    await seedService("s-zen", "Zen massage");
    await seedService("s-acu", "Acupuncture", 0);
    await seedService("s-phy", "Physio");
    signIn("admin");
    render(<Services />);
    await screen.findByText("Zen massage");
    const names = screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent);
    expect(names).toEqual(["Physio", "Zen massage", "Acupuncture"]);
    const retired = screen.getByText("Acupuncture").closest("[data-service-id]")!;
    expect(within(retired as HTMLElement).getByText("Retired")).toBeInTheDocument();
    fireEvent.click(within(retired as HTMLElement).getByRole("button", { name: "Reactivate" }));
    await waitFor(async () => expect(await rows("SELECT active, pending_sync FROM gym_services WHERE id = 's-acu'")).toEqual([{ active: 1, pending_sync: 1 }]));
  });

  it("shows rows that a completed sync brought into the mirror", async () => {
    await seedGym();
    signIn("owner");
    render(<Services />);
    await screen.findByText("No services yet");
    await seedService("s-pulled", "Pulled massage");
    syncStore.setState({ lastSyncAt: Date.now() });
    expect(await screen.findByText("Pulled massage")).toBeInTheDocument();
  });

  it("says when the gym's zone is unknown and fixes it with the chosen zone", async () => {
    await seedGym("Mars/Base");
    signIn("owner");
    render(<Services />);
    expect(await screen.findByRole("alert")).toHaveTextContent("(Mars/Base) is not recognised");
    fireEvent.change(screen.getByLabelText("Gym timezone"), { target: { value: "Europe/Rome" } });
    await waitFor(async () => expect(await rows("SELECT timezone FROM gyms")).toEqual([{ timezone: "Europe/Rome" }]));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(gymStore.getState().gym?.timezone).toBe("Europe/Rome");
  });
});

describe("Service dialog", () => {
  async function openNewService() {
    await seedGym();
    signIn("owner");
    render(<Services />);
    fireEvent.click((await screen.findAllByRole("button", { name: "New service" }))[0]!);
    return within(dialog());
  }

  it("refuses a duration, seats or price that is not what it states, then saves them typed right and assigns a ticked owner", async () => {
    const form = await openNewService();
    fireEvent.change(form.getByLabelText("Name"), { target: { value: "Yoga therapy" } });
    fireEvent.change(form.getByLabelText("Type"), { target: { value: "group" } });
    fireEvent.change(form.getByLabelText("Duration (minutes)"), { target: { value: "1e3" } });
    fireEvent.change(form.getByLabelText("Seats"), { target: { value: "-3" } });
    fireEvent.change(form.getByLabelText("Price per session (EUR)"), { target: { value: "12,500" } });
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    expect(await form.findByText("Duration must be a whole number of minutes between 5 and 480.")).toBeInTheDocument();
    expect(form.getByText("Capacity must be a whole number between 1 and 500.")).toBeInTheDocument();
    expect(form.getByText(/Three digits after the only separator could be thousands or decimals/)).toBeInTheDocument();
    expect(await rows("SELECT id FROM gym_services")).toEqual([]);

    fireEvent.change(form.getByLabelText("Duration (minutes)"), { target: { value: "60" } });
    fireEvent.change(form.getByLabelText("Seats"), { target: { value: "8" } });
    fireEvent.change(form.getByLabelText("Price per session (EUR)"), { target: { value: "12,5" } });
    fireEvent.click(form.getByLabelText("Olga Owner"));
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT name, kind, duration_min, price, capacity, currency FROM gym_services")).toEqual([
      { name: "Yoga therapy", kind: "group", duration_min: 60, price: 12.5, capacity: 8, currency: "EUR" },
    ]);
    expect(await rows("SELECT practitioner_id FROM gym_service_practitioners WHERE deleted_at IS NULL")).toEqual([
      { practitioner_id: "owner" },
    ]);
    expect(await screen.findByText("Olga Owner")).toBeInTheDocument();
  });

  it("shows each validation message under its field and saves nothing", async () => {
    const form = await openNewService();
    fireEvent.change(form.getByLabelText("Duration (minutes)"), { target: { value: "4" } });
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    expect(await form.findByText("Enter a name.")).toBeInTheDocument();
    expect(form.getByText("Duration must be a whole number of minutes between 5 and 480.")).toBeInTheDocument();
    expect(await rows("SELECT id FROM gym_services")).toEqual([]);
  });

  it("updates the service it created when Save is pressed again after an assignment failed", async () => {
    const form = await openNewService();
    const assign = vi.fn().mockRejectedValueOnce(new Error("disk I/O error"));
    const real = servicesStore.getState().assignPractitioner;
    assign.mockImplementation(real);
    servicesStore.setState({ assignPractitioner: assign });
    fireEvent.change(form.getByLabelText("Name"), { target: { value: "Massage" } });
    fireEvent.click(form.getByLabelText("Olga Owner"));
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    expect(await form.findByText("Something went wrong. Please try again.", { exact: false })).toBeInTheDocument();
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT name FROM gym_services")).toEqual([{ name: "Massage" }]);
    expect(await rows("SELECT practitioner_id FROM gym_service_practitioners")).toEqual([{ practitioner_id: "owner" }]);
  });
});

describe("Service dialog over two services", () => {
  const editButton = (name: string) =>
    within(screen.getByText(name).closest("[data-service-id]") as HTMLElement).getByRole("button", { name: "Edit" });

  it("opens the next service ready after one was closed mid-save, and the late save leaves it alone", async () => {
    await seedGym();
    await seedService("s-acu", "Acupuncture");
    await seedService("s-phy", "Physio");
    signIn("owner");
    render(<Services />);
    await screen.findByText("Physio");
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const real = servicesStore.getState().saveService;
    servicesStore.setState({ saveService: vi.fn(async (input) => gate.then(() => real(input))) });

    fireEvent.click(editButton("Acupuncture"));
    fireEvent.change(within(dialog()).getByLabelText("Name"), { target: { value: "Acupuncture plus" } });
    fireEvent.change(within(dialog()).getByLabelText("Duration (minutes)"), { target: { value: "1e3" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save" }));
    expect(await within(dialog()).findByText("Duration must be a whole number of minutes between 5 and 480.")).toBeInTheDocument();
    fireEvent.change(within(dialog()).getByLabelText("Duration (minutes)"), { target: { value: "50" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(dialog()).getByRole("button", { name: "Cancel" })).toBeDisabled());
    fireEvent.click(within(dialog()).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    fireEvent.click(editButton("Physio"));
    const second = within(dialog());
    expect(second.getByLabelText("Name")).toHaveValue("Physio");
    expect(second.getByLabelText("Duration (minutes)")).toHaveValue("45");
    expect(second.getByLabelText("Price per session (EUR)")).toHaveValue("30.00");
    expect(second.queryByText("Duration must be a whole number of minutes between 5 and 480.")).toBeNull();
    expect(second.getByRole("button", { name: "Save" })).toBeEnabled();
    expect(second.getByRole("button", { name: "Cancel" })).toBeEnabled();

    release();
    await waitFor(async () => expect(await rows("SELECT name FROM gym_services WHERE id = 's-acu'")).toEqual([{ name: "Acupuncture plus" }]));
    expect(screen.getByRole("dialog")).toHaveTextContent("Edit service");
    expect(await rows("SELECT name, duration_min, price, pending_sync FROM gym_services WHERE id = 's-phy'")).toEqual([
      { name: "Physio", duration_min: 45, price: 30, pending_sync: 0 },
    ]);
  });

  it("opens each practitioner's schedule with empty forms, whatever was typed into the previous one", async () => {
    await seedGym();
    await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES ('prac', 'pia@gym.test', 'Pia', ?)", [T]);
    await sql(
      "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES ('ms-prac', ?, 'prac', 'practitioner', 'active', ?, ?, ?)",
      [GYM, T, T, T],
    );
    signIn("owner");
    render(<Services />);
    fireEvent.click(await screen.findByRole("tab", { name: "Practitioners" }));
    const scheduleOf = async (name: string) => {
      const card = (await screen.findByText(name)).closest("[data-practitioner-id]") as HTMLElement;
      fireEvent.click(within(card).getByRole("button", { name: "Availability" }));
      return within(await screen.findByRole("dialog", { name: `${name}: availability` }));
    };
    const first = await scheduleOf("Pia");
    fireEvent.change(first.getByLabelText("Reason (optional)"), { target: { value: "Course" } });
    fireEvent.click(first.getByRole("button", { name: "Add time off" }));
    expect(await first.findByRole("alert")).toHaveTextContent("Pick a date and time.");
    fireEvent.click(first.getByRole("button", { name: "Close" }));

    const second = await scheduleOf("Olga Owner");
    expect(second.getByLabelText("Reason (optional)")).toHaveValue("");
    expect(second.queryByRole("alert")).toBeNull();
  });
});

describe("Availability screen", () => {
  const PRAC: Profile = { id: "prac", email: "pia@gym.test", fullName: "Pia", notificationPrefs: {}, createdAt: "", updatedAt: "" };

  it("lists Sunday last, adds a window and refuses time off with only a date", async () => {
    await seedGym();
    await sql(
      "INSERT INTO gym_practitioner_availability (id, gym_id, practitioner_id, weekday, start_time, end_time, created_at, updated_at) VALUES ('w-sun', ?, 'prac', 0, '10:00', '12:00', ?, ?), ('w-colleague', ?, 'other', 2, '08:00', '09:00', ?, ?)",
      [GYM, T, T, GYM, T, T],
    );
    signIn("practitioner", PRAC);
    render(<Availability />);
    const week = await screen.findByRole("list", { name: "Weekly hours" });
    const days = within(week).getAllByRole("listitem");
    expect(days.map((day) => day.getAttribute("data-weekday"))).toEqual(["1", "2", "3", "4", "5", "6", "0"]);
    expect(days[6]).toHaveTextContent("Sunday10:00 – 12:00");
    expect(days[1]).toHaveTextContent("Not available");

    fireEvent.click(screen.getByRole("button", { name: "Add hours" }));
    await waitFor(() => expect(days[0]).toHaveTextContent("09:00 – 13:00"));
    expect(await rows("SELECT practitioner_id, weekday FROM gym_practitioner_availability WHERE id NOT IN ('w-sun', 'w-colleague')")).toEqual([
      { practitioner_id: "prac", weekday: 1 },
    ]);

    const [timeOffFrom] = screen.getAllByLabelText("From").filter((input) => input.getAttribute("type") === "datetime-local");
    fireEvent.change(timeOffFrom!, { target: { value: "2026-12-20" } });
    fireEvent.click(screen.getByRole("button", { name: "Add time off" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Pick a date and time.");
    expect(await rows("SELECT id FROM gym_practitioner_time_off")).toEqual([]);
  });

  it("adds time off read on the gym's clock and shows it with its reason", async () => {
    await seedGym();
    signIn("practitioner", PRAC);
    render(<Availability />);
    await screen.findByText("No time off scheduled.");
    const [from, to] = screen.getAllByLabelText(/^(From|To)$/).filter((input) => input.getAttribute("type") === "datetime-local");
    fireEvent.change(from!, { target: { value: "2026-12-21T09:00" } });
    fireEvent.change(to!, { target: { value: "2026-12-21T11:30" } });
    fireEvent.change(screen.getByLabelText("Reason (optional)"), { target: { value: " Course " } });
    fireEvent.click(screen.getByRole("button", { name: "Add time off" }));
    expect(await screen.findByText(/09:00 →.*11:30 · Course/)).toBeInTheDocument();
    expect(await rows("SELECT starts_at, ends_at, reason FROM gym_practitioner_time_off")).toEqual([
      { starts_at: Date.parse("2026-12-21T08:00:00Z") / 1000, ends_at: Date.parse("2026-12-21T10:30:00Z") / 1000, reason: "Course" },
    ]);
    expect(screen.getByLabelText("Reason (optional)")).toHaveValue("");
  });
});
