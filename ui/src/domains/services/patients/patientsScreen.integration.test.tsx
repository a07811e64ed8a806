// The patients screen over the real mirror: its list and search, and the patient, pack and new-patient dialogs.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import type { Gym, Membership, Profile } from "../../../backend/mappers";
import { ToastProvider } from "../../../components/toasts";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import { authStore } from "../../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../../session/gym/gymStore";
import { resetDomainStore } from "../../../session/resetDomainStores";
import { syncService } from "../../../sync/engine/syncService";
import Patients from "./Patients";
import { servicesStore } from "../servicesStore";

useFreshLocalDatabase();
configure({ asyncUtilTimeout: 15000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const T = Math.floor(Date.now() / 1000) - 86_400;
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
const person = (id: string, fullName: string): Profile => ({
  id,
  email: `${id}@gym.test`,
  fullName,
  notificationPrefs: {},
  createdAt: "",
  updatedAt: "",
});

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);

function signIn(role: string, profile: Profile) {
  const membership: Membership = {
    id: `ms-${profile.id}`,
    gymId: GYM,
    profileId: profile.id,
    role,
    status: "active",
    joinedAt: "",
    createdAt: "",
    updatedAt: "",
  };
  authStore.setState({ profile, isAuthenticated: true });
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, membership, loaded: true });
}

async function seedPatient(id: string, fields: { fullName?: string | null; profileId?: string | null; createdBy: string }) {
  await sql(
    "INSERT INTO gym_service_patients (id, gym_id, profile_id, full_name, phone, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, '555 0101', ?, ?, ?)",
    [id, GYM, fields.profileId ?? null, fields.fullName ?? null, fields.createdBy, T, T],
  );
}

beforeEach(async () => {
  for (const table of ["gyms", "profiles", "gym_memberships", "gym_services", "gym_service_patients", "gym_service_packs", "gym_service_patient_notes", "gym_service_patient_consents"]) {
    await sql(`DELETE FROM ${table}`);
  }
  await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Gym', 'EUR', 'Europe/Madrid', ?, ?)", [GYM, T, T]);
  await sql("INSERT INTO profiles (id, email, full_name, phone, created_at) VALUES ('member-1', 'm@gym.test', 'Mara Member', NULL, ?)", [T]);
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
  resetDomainStore("servicesStore");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const show = () =>
  render(
    <ToastProvider>
      <Patients />
    </ToastProvider>,
  );

describe("Patients screen", () => {
  it("shows the empty state without patients, and the no-results row when a search matches nobody", async () => {
    signIn("owner", person("owner", "Olga Owner"));
    show();
    expect(await screen.findByText("No patients yet")).toBeTruthy();
    cleanup();

    await seedPatient("p-1", { fullName: "Ana Pérez", createdBy: "owner" });
    resetDomainStore("servicesStore");
    show();
    expect(await screen.findByText("Ana Pérez")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Search by name or phone"), { target: { value: "zzz" } });
    expect(await screen.findByText("No one found.")).toBeTruthy();
  });

  // Layout is not computed here, so this reads how each column is told to behave when the table is narrower than its text.
  it("lets a long name and contact give way on a narrow window, so a pack's balance stays whole and in view", async () => {
    const name = "Bartholomew Featherstonehaugh-Wolfeschlegelsteinhausen";
    await seedPatient("p-long", { fullName: name, createdBy: "owner" });
    await sql(
      "INSERT INTO gym_service_packs (id, gym_id, patient_id, sessions_total, sessions_used, price, currency, created_at, updated_at) VALUES ('pack-1', ?, 'p-long', 10, 3, 350, 'EUR', ?, ?)",
      [GYM, T, T],
    );
    signIn("owner", person("owner", "Olga Owner"));
    show();
    const row = (await screen.findByText(name)).closest("tr")!;
    const headers = screen.getAllByRole("columnheader").map((header) => header.textContent);
    const cell = (header: string) => within(row).getAllByRole("cell")[headers.indexOf(header)];
    const givesWay = (element: HTMLElement) => element.classList.contains("max-w-0") && element.classList.contains("truncate");

    expect(givesWay(cell("Name"))).toBe(true);
    expect(within(cell("Name")).getByTitle(name)).toHaveClass("line-clamp-2");
    expect(givesWay(cell("Contact"))).toBe(true);
    expect(within(cell("Contact")).getByTitle("555 0101")).toHaveClass("truncate");
    expect(givesWay(cell("Packs"))).toBe(false);
    expect(within(cell("Packs")).getByText(/^7 of 10 left/)).toHaveClass("whitespace-nowrap");
  });

  it("opens a newly registered patient's dialog with the notes section for its practitioner", async () => {
    signIn("practitioner", person("prac-1", "Pia"));
    show();
    fireEvent.click((await screen.findAllByRole("button", { name: "New patient" }))[0]!);
    const form = screen.getByRole("dialog");
    fireEvent.change(within(form).getByLabelText("Full name"), { target: { value: "Bea" } });
    fireEvent.change(within(form).getByLabelText("Phone"), { target: { value: "12" } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    expect(await within(form).findByText("Enter a phone number (3 to 40 characters).")).toBeTruthy();
    fireEvent.change(within(form).getByLabelText("Phone"), { target: { value: "555 1234" } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));

    const patientDialog = await screen.findByRole("dialog", { name: "Bea" });
    expect(within(patientDialog).getByRole("button", { name: "Edit" })).toBeTruthy();
    expect(await within(patientDialog).findByText("Notes")).toBeTruthy();
    expect(within(patientDialog).getByText("Note sharing consent")).toBeTruthy();
  });

  it.each([
    ["a member patient to its owner", "owner", "p-member", false],
    ["a colleague's external patient to an admin", "admin", "p-ext", true],
  ])("offers editing of %s: %s", async (_label, role, patientId, editable) => {
    await seedPatient("p-member", { profileId: "member-1", createdBy: "prac-2" });
    await seedPatient("p-ext", { fullName: "Ezra External", createdBy: "prac-2" });
    signIn(role, person("boss", "Boss"));
    show();
    const name = patientId === "p-member" ? "Mara Member" : "Ezra External";
    fireEvent.click(await screen.findByText(name));
    const patientDialog = await screen.findByRole("dialog", { name });
    expect(within(patientDialog).queryByRole("button", { name: "Edit" }) !== null).toBe(editable);
    // Not related to the patient: the consent can be recorded, but there is no notes section to write in.
    expect(await within(patientDialog).findByRole("button", { name: "Record consent" })).toBeTruthy();
    await waitFor(() => expect(within(patientDialog).queryByText("New note")).toBeNull());
    expect(within(patientDialog).queryByText("Notes")).toBeNull();
  });

  it("suggests the service price times the sessions for a pack and refuses an empty price", async () => {
    await seedPatient("p-ext", { fullName: "Ezra External", createdBy: "owner" });
    await sql(
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at) VALUES ('svc-1', ?, 'Massage', 'individual', 45, 30, 'EUR', 1, 1, ?, ?)",
      [GYM, T, T],
    );
    signIn("owner", person("owner", "Olga Owner"));
    show();
    fireEvent.click(await screen.findByText("Ezra External"));
    const patientDialog = await screen.findByRole("dialog", { name: "Ezra External" });
    fireEvent.click(within(patientDialog).getByRole("button", { name: "Sell a pack" }));
    const sale = await screen.findByRole("dialog", { name: "Sell a pack" });
    fireEvent.change(within(sale).getByLabelText("Service"), { target: { value: "svc-1" } });
    expect(within(sale).getByLabelText("Price (EUR)").getAttribute("placeholder")).toBe("300");
    fireEvent.click(within(sale).getByRole("button", { name: "Sell pack" }));
    expect(await within(sale).findByText("Enter a price of zero or more.")).toBeTruthy();
  });

  it("starts each patient's dialog from that patient: an abandoned edit and its errors never reach the next one", async () => {
    await seedPatient("p-a", { fullName: "Ana Alpha", createdBy: "owner" });
    await seedPatient("p-b", { fullName: "Bruno Beta", createdBy: "owner" });
    signIn("owner", person("owner", "Olga Owner"));
    show();
    fireEvent.click(await screen.findByText("Ana Alpha"));
    const first = await screen.findByRole("dialog", { name: "Ana Alpha" });
    fireEvent.click(within(first).getByRole("button", { name: "Edit" }));
    fireEvent.change(within(first).getByLabelText("Full name"), { target: { value: "" } });
    fireEvent.click(within(first).getByRole("button", { name: "Save" }));
    expect(await within(first).findByText("Enter a name.")).toBeTruthy();
    fireEvent.change(within(first).getByLabelText("Full name"), { target: { value: "Typed for Ana" } });
    fireEvent.change(within(first).getByLabelText("Reception notes"), { target: { value: "Ana's note" } });
    fireEvent.click(within(first).getByRole("button", { name: "Close" }));

    fireEvent.click(await screen.findByText("Bruno Beta"));
    const second = await screen.findByRole("dialog", { name: "Bruno Beta" });
    expect(within(second).queryByLabelText("Full name")).toBeNull();
    expect(within(second).queryByText("Enter a name.")).toBeNull();
    fireEvent.click(within(second).getByRole("button", { name: "Edit" }));
    expect(within(second).getByLabelText("Full name")).toHaveValue("Bruno Beta");
    expect(within(second).getByLabelText("Reception notes")).toHaveValue("");
    fireEvent.change(within(second).getByLabelText("Phone"), { target: { value: "555 0202" } });
    fireEvent.click(within(second).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(second).queryByLabelText("Full name")).toBeNull());
    const stored = await (await getDatabase()).select<Record<string, unknown>>(
      "SELECT id, full_name, phone, notes FROM gym_service_patients ORDER BY id",
    );
    expect(stored).toEqual([
      { id: "p-a", full_name: "Ana Alpha", phone: "555 0101", notes: null },
      { id: "p-b", full_name: "Bruno Beta", phone: "555 0202", notes: null },
    ]);
  });

  it("reads a pack's state at the moment the dialog opens, not when the screen was shown", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-10T12:00:00Z"));
    await seedPatient("p-a", { fullName: "Ana Alpha", createdBy: "owner" });
    await sql(
      "INSERT INTO gym_service_packs (id, gym_id, patient_id, sessions_total, sessions_used, price, currency, expires_on, paid_at, created_at, updated_at) VALUES ('pack-1', ?, 'p-a', 10, 0, 100, 'EUR', '2026-03-10', ?, ?, ?)",
      [GYM, T, T, T],
    );
    signIn("owner", person("owner", "Olga Owner"));
    show();
    fireEvent.click(await screen.findByText("Ana Alpha"));
    expect(await within(await screen.findByRole("dialog", { name: "Ana Alpha" })).findByText("Active")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog", { name: "Ana Alpha" })).getByRole("button", { name: "Close" }));

    vi.setSystemTime(new Date("2026-03-12T12:00:00Z"));
    fireEvent.click(await screen.findByText("Ana Alpha"));
    const reopened = await screen.findByRole("dialog", { name: "Ana Alpha" });
    expect(await within(reopened).findByText("Expired")).toBeTruthy();
    expect(within(reopened).queryByText("Active")).toBeNull();
  });

  it.each([
    ["a consent revocation", "Revoke consent", "revokePatientConsent"],
    ["a note deletion", "Delete", "deletePatientNote"],
  ] as const)("shows why %s failed inside the still-open confirmation", async (_label, button, action) => {
    await seedPatient("p-a", { fullName: "Ana Alpha", createdBy: "owner" });
    await sql(
      "INSERT INTO gym_service_patient_consents (id, gym_id, patient_id, recorded_by, recorded_at, created_at, updated_at) VALUES ('c-1', ?, 'p-a', 'owner', ?, ?, ?)",
      [GYM, T, T, T],
    );
    await sql(
      "INSERT INTO gym_service_patient_notes (id, gym_id, patient_id, author_id, body, created_at, updated_at) VALUES ('n-1', ?, 'p-a', 'owner', 'Knee', ?, ?)",
      [GYM, T, T],
    );
    signIn("owner", person("owner", "Olga Owner"));
    servicesStore.setState({ [action]: vi.fn(async () => Promise.reject(new Error("disk I/O error"))) });
    show();
    fireEvent.click(await screen.findByText("Ana Alpha"));
    const patientDialog = await screen.findByRole("dialog", { name: "Ana Alpha" });
    fireEvent.click(await within(patientDialog).findByRole("button", { name: button }));
    const confirmation = screen.getAllByRole("dialog").at(-1)!;
    fireEvent.click(within(confirmation).getAllByRole("button", { name: button }).at(-1)!);
    expect(await within(confirmation).findByRole("alert")).toHaveTextContent("Something went wrong");
    expect(within(patientDialog).queryByRole("alert")).toBeNull();
  });

  it("opens the next new-patient dialog empty and free after one was closed mid-save, and the late save leaves it open", async () => {
    signIn("owner", person("owner", "Olga Owner"));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const real = servicesStore.getState().createExternalPatient;
    servicesStore.setState({ createExternalPatient: vi.fn(async (input) => gate.then(() => real(input))) });
    show();
    fireEvent.click((await screen.findAllByRole("button", { name: "New patient" }))[0]!);
    let form = within(screen.getByRole("dialog"));
    fireEvent.change(form.getByLabelText("Full name"), { target: { value: "Bea" } });
    fireEvent.change(form.getByLabelText("Phone"), { target: { value: "555 1234" } });
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    expect(form.getByRole("button", { name: "Save" })).toBeDisabled();
    fireEvent.click(form.getByRole("button", { name: "Cancel" }));

    fireEvent.click(screen.getAllByRole("button", { name: "New patient" })[0]!);
    form = within(screen.getByRole("dialog"));
    expect(form.getByLabelText("Full name")).toHaveValue("");
    expect(form.getByRole("button", { name: "Save" })).toBeEnabled();
    release();
    await waitFor(async () =>
      expect(await (await getDatabase()).select("SELECT full_name FROM gym_service_patients")).toEqual([{ full_name: "Bea" }]),
    );
    expect(await screen.findByText("Bea")).toBeTruthy();
    expect(screen.getAllByRole("dialog").map((d) => d.querySelector("h2")?.textContent)).toEqual(["New patient"]);
    expect(form.getByLabelText("Full name")).toHaveValue("");
  });
});
