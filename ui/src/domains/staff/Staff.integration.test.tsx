// The staff screen over the real mirror: what a pull brings is what the roster shows.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import type { Gym, Membership, Profile } from "../../backend/mappers";
import { ToastProvider } from "../../components/toasts";
import { i18n } from "../../i18n";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import { membershipWriter } from "../../sync/pull/pullTables";
import { writePulledRows } from "../../sync/pull/pulledRows";
import { getQueuedRpcs } from "../../sync/queue/rpcQueue";
import { syncService } from "../../sync/engine/syncService";
import { INITIAL_INVITE_STATE, inviteStore } from "./inviteStore";
import Staff from "./Staff";
import { staffStore } from "./staffStore";

useFreshLocalDatabase();

// Every screen read goes through the real SQL driver, which a busy machine slows well past the default wait.
configure({ asyncUtilTimeout: 15000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const T = "2026-03-01T10:00:00Z";
const me: Profile = { id: "olga", email: "olga@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: T, updatedAt: T };
const gym = { id: GYM, name: "Forge Gym", currency: "EUR" } as Gym;
const ownerMembership: Membership = { id: "m-olga", gymId: GYM, profileId: "olga", role: "owner", status: "active", joinedAt: T, createdAt: T, updatedAt: T };

async function pull(rows: Array<{ id: string; profile_id: string; role: string; status: string; invited_email?: string }>) {
  await writePulledRows(
    membershipWriter,
    rows.map((row) => ({ gym_id: GYM, joined_at: T, expires_at: null, created_at: T, updated_at: T, ...row })),
    { isCurrent: () => true, nowSeconds: Date.parse(T) / 1000 },
  );
}

beforeEach(async () => {
  await i18n.changeLanguage("en");
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(syncService, "refreshRpcQueueStatus").mockResolvedValue();
  staffStore.reset();
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: GYM, loaded: true, membership: ownerMembership });
  authStore.setState({ profile: me, isAuthenticated: true });
  inviteStore.setState({ ...INITIAL_INVITE_STATE, loadInvites: vi.fn(async () => {}) });
  await (await getDatabase()).execute(
    "INSERT INTO profiles (id, email, full_name, created_at) VALUES ('olga', 'olga@gym.test', 'Olga Owner', 0)",
  );
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("staff screen over the mirror", () => {
  it("lists a pending invitee it holds no profile of by their address, pending, with the cancel action", async () => {
    await pull([
      { id: "m-olga", profile_id: "olga", role: "owner", status: "active" },
      { id: "m-gina", profile_id: "gina", role: "practitioner", status: "pending", invited_email: "gina@gym.test" },
    ]);
    render(
      <ToastProvider>
        <Staff />
      </ToastProvider>,
    );
    const row = (await screen.findByText("gina@gym.test")).closest("tr") as HTMLElement;
    expect(within(row).getByText("Practitioner")).toBeInTheDocument();
    expect(within(row).getByText("Pending")).toBeInTheDocument();

    fireEvent.click(within(row).getByRole("button", { name: "Cancel invite" }));
    expect(screen.getByRole("dialog")).toHaveTextContent("Cancel the pending invite for gina@gym.test?");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.queryByText("gina@gym.test")).not.toBeInTheDocument();
    expect((await getQueuedRpcs()).map((call) => [call.fn, call.args])).toEqual([
      ["cancel_staff_invite", { p_gym_id: GYM, p_profile_id: "gina", p_role: "practitioner" }],
    ]);
  });
});
