// The members list over the real SQL plugin keeps its rows on screen while a reload after a sync reads the mirror.
import { act, cleanup, configure, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { holdReads, type HeldReads } from "../../../test/heldReads";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import type { Gym, Profile } from "../../backend/mappers";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { ToastProvider } from "../../components/toasts";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { authStore } from "../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../session/gym/gymStore";
import { resetDomainStore } from "../../session/resetDomainStores";
import { INITIAL_INVITE_STATE, inviteStore } from "../staff/inviteStore";
import Clients from "./Clients";

const database = useFreshLocalDatabase();
// Every read goes through the SQL driver process, which is slow when the whole suite runs at once.
configure({ asyncUtilTimeout: 10_000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const T = 1_780_000_000;
const me: Profile = { id: "staff-1", email: "owner@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym = { id: GYM, name: "Forge Gym", currency: "EUR", timezone: "UTC" } as Gym;

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);

async function insertMember(id: string, fullName: string, joinedAt: number) {
  await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES (?, ?, ?, 0)", [id, `${id}@gym.test`, fullName]);
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES (?, ?, ?, 'client', 'active', ?, 0, 0)",
    [`ms-${id}`, GYM, id, joinedAt],
  );
}

let reads: HeldReads;
const syncStatus = createIdleSyncStatus();
const placeholderRows = () => document.querySelectorAll("tr[data-loading-row]");
const rowOf = (name: string) => screen.getByText(name).closest("tr") as HTMLElement;

function DetailProbe() {
  return <p>detail of {useParams().profileId}</p>;
}

async function renderScreen() {
  render(
    <SyncStatusProvider store={syncStatus}>
      <ToastProvider>
        <MemoryRouter initialEntries={["/clients"]}>
          <Routes>
            <Route path="/clients" element={<Clients />} />
            <Route path="/clients/:profileId" element={<DetailProbe />} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>
    </SyncStatusProvider>,
  );
}

/** A completed sync whose reload of the members is held at its first read. */
async function syncWithHeldReload() {
  reads.hold();
  await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
  await vi.waitFor(() => expect(reads.reached()).toBe(true));
  // Whatever the store and the screen do before the read answers has happened by now.
  await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
}

beforeEach(async () => {
  reads = holdReads(database, (query) => query.includes('from "gym_memberships"'));
  for (const table of ["gym_memberships", "profiles", "gyms", "finance_categories"]) await sql(`DELETE FROM ${table}`);
  await sql("INSERT INTO gyms (id, name, currency, timezone, created_at, updated_at) VALUES (?, 'Forge Gym', 'EUR', 'UTC', ?, ?)", [GYM, T, T]);
  await insertMember("ann", "Ann Archer", T);
  resetDomainStore("clientStore");
  resetDomainStore("financeStore");
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: GYM, loaded: true });
  authStore.setState({ profile: me, isAuthenticated: true });
  inviteStore.setState({ ...INITIAL_INVITE_STATE, loadInvites: vi.fn(async () => {}) });
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
});

afterEach(() => {
  reads.release();
  cleanup();
  vi.restoreAllMocks();
});

describe("members list after a sync", () => {
  it("draws placeholder rows while the members were never read", async () => {
    reads.hold();
    await renderScreen();
    await vi.waitFor(() => expect(reads.reached()).toBe(true));
    expect(placeholderRows()).toHaveLength(5);
    reads.release();
    expect(await screen.findByText("Ann Archer")).toBeInTheDocument();
    expect(placeholderRows()).toHaveLength(0);
  });

  it("keeps the rows shown while the reload reads, then shows the new ones in their place", async () => {
    await renderScreen();
    expect(await screen.findByText("Ann Archer")).toBeInTheDocument();
    await insertMember("bob", "Bob Baker", T + 10);

    await syncWithHeldReload();
    expect(placeholderRows()).toHaveLength(0);
    expect(screen.getByText("Ann Archer")).toBeInTheDocument();
    expect(screen.queryByText("Bob Baker")).toBeNull();

    reads.release();
    expect(await screen.findByText("Bob Baker")).toBeInTheDocument();
    expect(screen.getByText("Ann Archer")).toBeInTheDocument();
    expect(placeholderRows()).toHaveLength(0);
  });

  it("opens the member clicked while the reload reads", async () => {
    await renderScreen();
    expect(await screen.findByText("Ann Archer")).toBeInTheDocument();
    await syncWithHeldReload();
    fireEvent.click(rowOf("Ann Archer"));
    expect(await screen.findByText("detail of ann")).toBeInTheDocument();
  });

  it("keeps the rows shown when the reload fails, with the error above them", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderScreen();
    expect(await screen.findByText("Ann Archer")).toBeInTheDocument();
    database.route((driver) => ({
      async invoke(command, args) {
        if (String(args.query ?? "").includes('from "gym_memberships"')) throw new Error("disk I/O error");
        return driver.invoke(command, args);
      },
    }));
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() + 1 }));
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(screen.getByText("Ann Archer")).toBeInTheDocument();
    expect(placeholderRows()).toHaveLength(0);
  });
});
