// Signing out from the screens shown before the sync engine runs, with an offline payment waiting only as a queued call in the real local database.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../lib/db";
import { authStore } from "../session/authStore";
import { enqueueRpc } from "../sync/queue/rpcQueue";
import { GymContextFailedScreen } from "./GymContextFailedScreen";
import AcceptInvite from "../session/gym/AcceptInvite";
import CreateGym from "../session/gym/CreateGym";
import { gymStore } from "../session/gym/gymStore";
import { MemoryRouter } from "react-router";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  await (await getDatabase()).execute("DELETE FROM sync_rpc_queue");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it.each<[string, ReactElement, string]>([
  ["the profile could not be loaded", <ProfileLoadFailedScreen userId="u-7" retryEveryMs={3_600_000} />, "Sign out"],
  ["the gym could not be loaded", <GymContextFailedScreen />, "Log Out"],
  ["there is no gym yet", <MemoryRouter><CreateGym /></MemoryRouter>, "Log Out"],
  ["an invitation waits", <AcceptInvite />, "Log Out"],
])("asks before signing out when %s and the only unsent work is a queued payment, and keeps it on cancel", async (_, element, signOutLabel) => {
  const signOut = vi.fn(async () => {});
  authStore.setState({ loadProfile: vi.fn(async () => {}), signOut });
  gymStore.setState({ pendingInvite: { gymId: "g-1", role: "practitioner" } });
  await enqueueRpc("register_dues_payment", { p_billing_id: "b-1", p_amount: 15, p_paid_on: "2027-03-01" });

  render(element);
  await act(async () => fireEvent.click(await screen.findByRole("button", { name: signOutLabel })));
  expect(await screen.findByText("1 change has not reached the server yet. Signing out discards it.")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

  expect(signOut).not.toHaveBeenCalled();
  const queued = await (await getDatabase()).select<{ fn: string }>("SELECT fn FROM sync_rpc_queue WHERE status = 'pending'");
  expect(queued).toEqual([{ fn: "register_dues_payment" }]);
});
