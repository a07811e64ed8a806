// A booking the server refuses, through the real sync engine, queue and local database, up to the drawer and the logout check.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { createScriptedRest } from "../../test/scriptedRest";
import { SyncStatusProvider } from "../components/syncStatus";
import { getDatabase, initializeDatabase } from "../lib/db";
import { enqueueRpc } from "../sync/queue/rpcQueue";
import { clearFailures } from "../sync/engine/syncFailures";
import { createSyncService } from "../sync/engine/syncService";
import { createSyncStore, type SyncStore } from "../sync/status/syncStatusStore";
import { SyncIssuesDrawer } from "./SyncIssuesDrawer";
import { ResyncNotice } from "./ResyncNotice";
import { servicesStore } from "../domains/services/servicesStore";
import { SyncPill } from "./SyncPill";
import { countUnsentForLogout } from "../session/signOut/unsentChanges";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const USER = "00000000-0000-4000-8000-00000000aaaa";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const silent = { log: () => {}, warn: () => {}, error: () => {} };

let store: SyncStore;
const connected = { fetch: async () => ({ isConnected: true, isInternetReachable: null }), subscribe: () => () => {} };

beforeEach(async () => {
  for (const table of ["sync_rpc_queue", "sync_dead_letters", "gym_service_appointments", "gym_service_attendees", "local_meta"]) {
    await sql(`DELETE FROM ${table}`);
  }
  clearFailures();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  const backend = createScriptedRest();
  await backend.signIn(USER);
  backend.onRpc("create_service_appointment", () => {
    throw { code: "P0001", message: "SLOT_TAKEN" };
  });
  const service = createSyncService({
    client: backend.client,
    connectivity: connected,
    logger: silent,
  });
  store = createSyncStore(service);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function bookOffline() {
  await sql(
    "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, created_at, updated_at) VALUES ('a1', 'g', 's', 'p', 1, 2, 1, 1)",
  );
  await sql(
    "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES ('at1', 'g', 'a1', 'pt', 1, 1, 1)",
  );
  await enqueueRpc("create_service_appointment", { p_appointment_id: "a1", p_attendee_id: "at1" });
}

describe("a refused booking", () => {
  it("is listed once under a translated title, with one warning and no retry, discarded as a call with its notice, and leaves the logout check able to count", async () => {
    await bookOffline();
    await store.getState().syncNow();
    await waitFor(() => expect(store.getState().deadCalls).toEqual([{ id: expect.any(String), fn: "create_service_appointment" }]));
    await waitFor(() => expect(store.getState().failures).toHaveLength(1));
    expect(await rows("SELECT id FROM gym_service_appointments")).toEqual([]);
    const callId = store.getState().deadCalls[0].id;
    // The agenda's own notice of this refusal, as the services store notes it.
    servicesStore.setState({ rejections: [{ id: callId, fn: "create_service_appointment", code: "SLOT_TAKEN" }] });

    render(
      <SyncStatusProvider store={store}>
        <ResyncNotice />
        <SyncIssuesDrawer isOpen onClose={() => {}} countLocalRows={async () => 0} />
      </SyncStatusProvider>,
    );
    // The refusal already has its notice with the reason; the general one would say it twice.
    expect(store.getState().resyncedAction).toBe("create_service_appointment");
    expect(screen.queryByText(/couldn't be synced/)).toBeNull();
    const [entry, ...others] = screen.getAllByTestId("sync-issue");
    expect(others).toEqual([]);
    expect(entry).toHaveTextContent("A booking was not accepted");
    expect(screen.getByRole("dialog")).not.toHaveTextContent("sync.table");
    // Sending a booking of a taken slot again cannot mend it.
    await waitFor(() => expect(screen.queryByRole("button", { name: "Try again" })).toBeNull());

    fireEvent.click(within(entry).getByRole("button", { name: "Discard" }));
    await act(async () => fireEvent.click(within(entry).getByRole("button", { name: "Yes, discard" })));
    await waitFor(() => expect(screen.queryAllByTestId("sync-issue")).toEqual([]));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(await rows("SELECT id FROM sync_rpc_queue")).toEqual([]);
    expect(store.getState().failures).toEqual([]);
    expect(servicesStore.getState().rejections).toEqual([]);

    expect(await countUnsentForLogout({ failures: store.getState().failures })).toBe(0);
  });

  it("keeps the logout check able to count while the refused call is still listed", async () => {
    await bookOffline();
    await store.getState().syncNow();
    await waitFor(() => expect(store.getState().failures).toHaveLength(1));
    expect(await countUnsentForLogout({ failures: store.getState().failures })).toBe(0);
  });

  it("still has the pill ask for attention after a restart, while the drawer lists it", async () => {
    await bookOffline();
    await store.getState().syncNow();
    await waitFor(() => expect(store.getState().deadCalls).toHaveLength(1));
    await waitFor(() => expect(store.getState().failures).toHaveLength(1));
    // A restart: this session's failure list is gone, the given-up call stays in the queue.
    clearFailures();
    const restarted = createSyncStore(
      createSyncService({ client: createScriptedRest().client, connectivity: connected, logger: silent }),
    );
    await waitFor(() => expect(restarted.getState().deadCalls).toHaveLength(1));
    expect(restarted.getState().failures).toEqual([]);

    render(
      <SyncStatusProvider store={restarted}>
        <SyncPill collapsed={false} onOpen={() => {}} countLocalRows={async () => 0} />
        <SyncIssuesDrawer isOpen onClose={() => {}} countLocalRows={async () => 0} />
      </SyncStatusProvider>,
    );
    expect(screen.getByTestId("sync-issue")).toHaveTextContent("A booking was not accepted");
    const pill = screen.getByRole("button", { name: /^Sync status:/ });
    await waitFor(() => expect(pill).toHaveAttribute("data-state", "attention"));
    expect(pill).toHaveTextContent("Needs attention");
  });

  it("is forgotten, notice included, when sign-out empties the failure list", async () => {
    await bookOffline();
    await store.getState().syncNow();
    await waitFor(() => expect(store.getState().resyncedAction).toBe("create_service_appointment"));
    await waitFor(() => expect(store.getState().deadCalls).toHaveLength(1));
    clearFailures();
    expect(store.getState()).toMatchObject({ resyncedAction: null, deadCalls: [], deadLettered: [], failures: [] });
  });
});
