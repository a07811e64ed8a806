import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../session/gym/gymStore";
import { inboxStore } from "../domains/inbox/inboxStore";
import type { Gym, Membership, Profile } from "../backend/mappers";
import type { DeadLetterEntry } from "../sync/push/pendingRows";
import type { SyncFailure } from "../sync/engine/syncFailures";
import type { RemovedElsewhere } from "../sync/status/removedElsewhere";
import { Layout } from "./Layout";
import { LOCAL_COUNT_INTERVAL_MS, SyncPill } from "./SyncPill";
import { SyncIssuesDrawer } from "./SyncIssuesDrawer";
import { createIdleSyncStatus, SyncStatusProvider, type SyncStatusView } from "../components/syncStatus";
import { SIDEBAR_COLLAPSED_STORAGE_KEY, uiStore } from "../components/uiStore";
import type { UpdaterCommands } from "./UpdaterModal";

const noUpdate: UpdaterCommands = { check: async () => null, downloadAndInstall: async () => {}, restart: async () => {} };

const profile: Profile = { id: "p-1", email: "ana@gym.test", fullName: "Ana Ruiz", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym: Gym = {
  id: "g-1", name: "Iron Temple", currency: "EUR", practitionersCanCollectPayments: false, isPublic: false, createdAt: "", updatedAt: "",
};
const membership = (role: string): Membership => ({
  id: "m-1", gymId: "g-1", profileId: "p-1", role, status: "active", joinedAt: "", createdAt: "", updatedAt: "",
});
const failure = (table: string, rowId: string): SyncFailure => ({ table, rowId, message: "refused", at: 0 });
const dropped = (table: string, rowId: string, label: RemovedElsewhere["label"] = null, reason: RemovedElsewhere["reason"] = "removed"): RemovedElsewhere => ({
  table, rowId, label, reason, at: 0,
});
const deadLetter = (table: string, rowId: string): DeadLetterEntry => ({ table, rowId, lastError: "x", attempts: 10, deadAt: null });

let signOut: ReturnType<typeof vi.fn<() => Promise<void>>>;
beforeEach(() => {
  signOut = vi.fn(async () => {});
  authStore.setState({ profile, isAuthenticated: true, signOut });
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, membership: membership("owner"), loaded: true });
  uiStore.getState().setSidebarCollapsed(false);
  inboxStore.setState({ load: vi.fn(async () => {}) });
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Count = () => Promise<number | null>;

function renderLayout(options: { path?: string; status?: Partial<SyncStatusView>; localCount?: Count; queuedCount?: Count } = {}) {
  const status = createIdleSyncStatus();
  status.setState(options.status ?? {});
  const countLocalRows = options.localCount ?? (async () => 0);
  const countQueuedCalls = options.queuedCount ?? (async () => 0);
  render(
    <SyncStatusProvider store={status}>
      <MemoryRouter initialEntries={[options.path ?? "/"]}>
        <Routes>
          <Route element={<Layout updater={noUpdate} countLocalRows={countLocalRows} countQueuedCalls={countQueuedCalls} />}>
            <Route path="*" element={<p>screen</p>} />
          </Route>
        </Routes>
      </MemoryRouter>
    </SyncStatusProvider>,
  );
  return status;
}

describe("sidebar", () => {
  it("a practitioner sees exactly Agenda, Patients and My availability plus the footer entries", async () => {
    gymStore.setState({ membership: membership("practitioner") });
    renderLayout({ path: "/agenda" });
    const nav = screen.getByRole("navigation");
    expect(within(nav).getAllByRole("link").map((a) => a.textContent)).toEqual(["Agenda", "Patients", "My availability"]);
    expect(screen.getByRole("link", { name: "Settings" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Log Out" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^Sync status: / })).toBeInTheDocument();
  });

  it("an owner sees the nine items, the dashboard active only on /", async () => {
    renderLayout({ path: "/clients/p-9" });
    const links = within(screen.getByRole("navigation")).getAllByRole("link");
    expect(links).toHaveLength(9);
    expect(screen.getByRole("link", { name: "Clients" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("link", { name: "Dashboard" })).not.toHaveAttribute("aria-current");
    expect(screen.getByRole("heading", { name: "Iron Temple" })).toBeInTheDocument();
    expect(screen.getByText("Ana Ruiz")).toBeInTheDocument();
  });

  it("collapsing stores the choice and shows labels as accessible names only", () => {
    renderLayout();
    fireEvent.click(screen.getByRole("button", { name: "Collapse menu" }));
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_STORAGE_KEY)).toBe("true");
    const expand = screen.getByRole("button", { name: "Expand menu" });
    expect(expand).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByRole("link", { name: "Clients" }).textContent).toBe("");
  });

  it("a logo that fails to load gives way to the app icon, also after collapsing", () => {
    gymStore.setState({ gym: { ...gym, logoUrl: "https://cdn.test/broken.png" } });
    renderLayout();
    const logo = () => document.querySelector("aside img") as HTMLImageElement;
    expect(logo().getAttribute("src")).toBe("https://cdn.test/broken.png");
    fireEvent.error(logo());
    expect(logo().getAttribute("src")).toBe("/icon.svg");
    fireEvent.click(screen.getByRole("button", { name: "Collapse menu" }));
    expect(logo().getAttribute("src")).toBe("/icon.svg");
  });

  it("the offline banner shows while the device is offline", () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    renderLayout();
    expect(screen.getByText("You're offline. Data may be out of date; changes will sync when you reconnect.")).toBeInTheDocument();
  });

  it("the resync notice is dismissed through the store", () => {
    const status = renderLayout({ status: { resyncedAction: "register_dues_payment" } });
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(status.getState().resyncedAction).toBeNull();
    expect(screen.queryByText(/couldn't be synced/)).toBeNull();
  });
});

describe("content area", () => {
  it("re-creates the screen from scratch after a discard", () => {
    function Counter() {
      const [n, setN] = useState(0);
      return <button onClick={() => setN(n + 1)}>count {n}</button>;
    }
    const status = createIdleSyncStatus();
    render(
      <SyncStatusProvider store={status}>
        <MemoryRouter>
          <Routes>
            <Route element={<Layout updater={noUpdate} countLocalRows={async () => 0} />}>
              <Route path="*" element={<Counter />} />
            </Route>
          </Routes>
        </MemoryRouter>
      </SyncStatusProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "count 0" }));
    expect(screen.getByRole("button", { name: "count 1" })).toBeInTheDocument();
    act(() => status.setState({ discardEpoch: 1 }));
    expect(screen.getByRole("button", { name: "count 0" })).toBeInTheDocument();
  });
});

describe("logout", () => {
  it("signs out at once with nothing unsent", async () => {
    renderLayout();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Log Out" })));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("asks first with the unsent count read from the queue itself, and cancel keeps the session", async () => {
    // The status store has not counted the queue yet; the queue holds two calls.
    renderLayout({ status: { pendingActions: 0 }, localCount: async () => 3, queuedCount: async () => 2 });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Log Out" })));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("5 changes have not reached the server yet.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(signOut).not.toHaveBeenCalled();
  });

  it.each<[string, Count, Count]>([
    ["the local rows", async () => null, async () => 0],
    ["the queued calls", async () => 0, async () => null],
  ])("asks with the unknown-count message when %s cannot be counted, and confirm signs out", async (_, localCount, queuedCount) => {
    renderLayout({ localCount, queuedCount });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Log Out" })));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("We couldn't check for unsynced changes. Signing out may discard them.");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Log out anyway" })));
    expect(signOut).toHaveBeenCalledTimes(1);
  });
});

describe("SyncPill", () => {
  function pill(status: Partial<SyncStatusView>, count: () => Promise<number | null>) {
    const store = createIdleSyncStatus();
    store.setState(status);
    render(
      <SyncStatusProvider store={store}>
        <SyncPill collapsed={false} onOpen={() => {}} countLocalRows={count} />
      </SyncStatusProvider>,
    );
    return store;
  }
  const label = () => screen.getByRole("button").getAttribute("aria-label");

  it("shows offline with the waiting count of queued actions and pending rows", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    pill({ pendingActions: 3 }, async () => 2);
    await act(async () => {});
    expect(label()).toBe("Sync status: Offline · 5 waiting");
  });

  it("one given-up row while offline needs attention with one not sent", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    pill({ deadLettered: [deadLetter("gyms", "g-1")] }, async () => 1);
    await act(async () => {});
    expect(label()).toBe("Sync status: Needs attention · 1 not sent");
  });

  it.each<[string, Partial<SyncStatusView>, boolean, string, string[]]>([
    ["waiting online says the count once", {}, true, "Sync status: 1 waiting", ["1 waiting"]],
    ["an unreachable server puts the count on a line of its own", { backendUnreachable: true }, true, "Sync status: Server unreachable · 1 waiting", ["Server unreachable", "1 waiting"]],
    ["offline puts the count on a line of its own", {}, false, "Sync status: Offline · 1 waiting", ["Offline", "1 waiting"]],
    ["a sync left incomplete is never shown as synced", { syncIncomplete: true, lastSyncAt: 1 }, true, "Sync status: Not complete · 1 waiting", ["Not complete", "1 waiting"]],
  ])("%s", async (_name, status, online, name, lines) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    pill(status, async () => 1);
    await act(async () => {});
    expect(label()).toBe(name);
    const shown = [...screen.getByRole("button").querySelectorAll("span.truncate")].map((line) => line.textContent);
    expect(shown).toEqual(lines);
  });

  it("a notice of a dropped change needs attention until it is dismissed", async () => {
    const store = pill({ removedElsewhere: [dropped("gym_member_billing", "plan-1", { name: "Ada Client" })] }, async () => 0);
    await act(async () => {});
    expect(label()).toBe("Sync status: Needs attention");
    await act(async () => store.getState().dismissRemovedElsewhere("gym_member_billing", "plan-1"));
    expect(label()).toMatch(/^Sync status: Synced/);
  });

  it("a push failure alone needs attention without detail", async () => {
    pill({ failures: [failure("routines", "r-1")] }, async () => 1);
    await act(async () => {});
    expect(label()).toBe("Sync status: Needs attention");
  });

  it("waits without a count until the local rows are counted, then shows the time of the last sync", async () => {
    let answer!: (n: number | null) => void;
    const count = vi.fn(() => new Promise<number | null>((resolve) => (answer = resolve)));
    const at = new Date(2026, 4, 1, 9, 7).getTime();
    pill({ lastSyncAt: at }, count);
    expect(label()).toBe("Sync status: Waiting");
    await act(async () => answer(0));
    const time = new Intl.DateTimeFormat("en-US", { hour: "2-digit", minute: "2-digit" }).format(at);
    expect(label()).toBe(`Sync status: Synced · ${time}`);
  });

  it("recounts every five seconds and at once after a completed sync", async () => {
    vi.useFakeTimers();
    const count = vi.fn(async () => 0);
    const store = pill({}, count);
    expect(count).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(LOCAL_COUNT_INTERVAL_MS));
    expect(count).toHaveBeenCalledTimes(2);
    await act(async () => store.setState({ lastSyncAt: 1 }));
    expect(count).toHaveBeenCalledTimes(3);
    await act(async () => vi.advanceTimersByTime(LOCAL_COUNT_INTERVAL_MS - 1));
    expect(count).toHaveBeenCalledTimes(3);
  });
});

describe("SyncIssuesDrawer", () => {
  function drawer(status: Partial<SyncStatusView>, localCount: () => Promise<number | null> = async () => 0) {
    const store = createIdleSyncStatus();
    store.setState(status);
    render(
      <SyncStatusProvider store={store}>
        <SyncIssuesDrawer isOpen onClose={() => {}} countLocalRows={localCount} />
      </SyncStatusProvider>,
    );
    return store;
  }

  const REFUSED_TITLE = "Changes not saved";
  const ALL_SAVED = "Nothing is waiting. Everything is saved.";
  const RETRY = "Try again";

  it.each<[string, Partial<SyncStatusView>, number | null, { title: string; shows: string[]; hides: string[] }]>([
    ["everything synced", {}, 0, { title: "All changes saved", shows: [ALL_SAVED], hides: [REFUSED_TITLE, "The server refused", RETRY] }],
    ["one local change waiting while the backend is down", {}, 1, { title: "Changes waiting", shows: ["1 change waiting to be sent", RETRY], hides: [ALL_SAVED, REFUSED_TITLE] }],
    ["a queued call waiting", { pendingActions: 2 }, 0, { title: "Changes waiting", shows: ["2 changes waiting to be sent"], hides: [ALL_SAVED] }],
    ["a call failing and retrying", { failedAction: "register_dues_payment", pendingActions: 1 }, 0, { title: "Changes waiting", shows: ["An action failed and will retry"], hides: [ALL_SAVED] }],
    ["an unknown local count", {}, null, { title: "Changes waiting", shows: [], hides: [ALL_SAVED] }],
    ["a given-up call", { deadCalls: [{ id: "q1", fn: "register_dues_payment" }] }, 0, { title: REFUSED_TITLE, shows: ["A dues payment was not accepted", "Discard"], hides: [ALL_SAVED] }],
    ["a call of an unknown kind given up", { deadCalls: [{ id: "q2", fn: "future_call" }] }, 0, { title: REFUSED_TITLE, shows: ["An action was not accepted"], hides: ["sync.call"] }],
    ["the last sync left incomplete", { syncIncomplete: true }, 0, { title: "Sync not complete", shows: ["The last sync did not finish", RETRY], hides: [ALL_SAVED, "All changes saved"] }],
    ["a refused row beside a waiting one", { failures: [failure("routines", "r-1")] }, 2, { title: REFUSED_TITLE, shows: ["Routines", "2 changes waiting to be sent", RETRY], hides: [ALL_SAVED] }],
  ])("tells the truth when %s", async (_name, status, local, expected) => {
    drawer(status, async () => local);
    await waitFor(() => {
      expect(screen.getByRole("heading", { name: expected.title })).toBeInTheDocument();
      for (const text of expected.shows) expect(screen.getByRole("dialog")).toHaveTextContent(text);
    });
    for (const text of expected.hides) expect(screen.getByRole("dialog")).not.toHaveTextContent(text);
  });

  it("discards a given-up call after the inline confirmation", async () => {
    const discardDeadCall = vi.fn(async () => {});
    drawer({ deadCalls: [{ id: "q1", fn: "register_dues_payment" }], discardDeadCall });
    const [row] = screen.getAllByTestId("sync-issue");
    fireEvent.click(within(row).getByRole("button", { name: "Discard" }));
    await act(async () => fireEvent.click(within(row).getByRole("button", { name: "Yes, discard" })));
    expect(discardDeadCall).toHaveBeenCalledWith("q1");
    expect(within(row).queryByText("Yes, discard")).toBeNull();
  });

  it("lists a row that is both given up and refused once, marked given up, then the other failures", () => {
    drawer({ deadLettered: [deadLetter("gyms", "g-1")], failures: [failure("gyms", "g-1"), failure("routines", "r-1")] });
    const rows = screen.getAllByTestId("sync-issue");
    expect(rows).toHaveLength(2);
    expect(rows[0]).toHaveTextContent("Gym settings");
    expect(rows[0]).toHaveTextContent("We stopped retrying it");
    expect(rows[1]).toHaveTextContent("Routines");
    expect(rows[1]).not.toHaveTextContent("We stopped retrying it");
  });

  it("says nothing is waiting when there are no rows", async () => {
    drawer({});
    expect(await screen.findByText("Nothing is waiting. Everything is saved.")).toBeInTheDocument();
  });

  it("discards only after the inline confirmation, and shows a failure in the error line", async () => {
    const discardFailure = vi.fn(async () => Promise.reject(new Error("database is locked")));
    drawer({ failures: [failure("routines", "r-1"), failure("gyms", "g-2")], discardFailure });
    const [first, second] = screen.getAllByTestId("sync-issue");
    fireEvent.click(within(first).getByRole("button", { name: "Discard" }));
    expect(within(second).queryByText("Yes, discard")).toBeNull();
    fireEvent.click(within(first).getByRole("button", { name: "Keep it" }));
    expect(discardFailure).not.toHaveBeenCalled();
    fireEvent.click(within(first).getByRole("button", { name: "Discard" }));
    await act(async () => fireEvent.click(within(first).getByRole("button", { name: "Yes, discard" })));
    expect(discardFailure).toHaveBeenCalledWith("routines", "r-1");
    expect(screen.getByRole("alert")).toHaveTextContent(/./);
    expect(within(first).getByText("Yes, discard")).toBeInTheDocument();
  });

  it("runs one action at a time", async () => {
    let finish!: () => void;
    const retryFailures = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const discardFailure = vi.fn(async () => {});
    drawer({ failures: [failure("routines", "r-1")], retryFailures, discardFailure });
    const retry = screen.getByRole("button", { name: "Try again" });
    fireEvent.click(retry);
    fireEvent.click(retry);
    fireEvent.click(screen.getByRole("button", { name: "Discard" }));
    fireEvent.click(screen.getByRole("button", { name: "Yes, discard" }));
    expect(retryFailures).toHaveBeenCalledTimes(1);
    expect(discardFailure).not.toHaveBeenCalled();
    await act(async () => finish());
  });

  it("retry is disabled while a sync runs", () => {
    drawer({ isSyncing: true, failures: [failure("routines", "r-1")] });
    expect(screen.getByRole("button", { name: "Try again" })).toBeDisabled();
  });

  describe("changes dropped because their row is gone from the server", () => {
    it("names each record and says why, and Dismiss removes only that one", async () => {
      const store = drawer({
        removedElsewhere: [
          dropped("gym_member_billing", "plan-1", { name: "Ada Client" }),
          dropped("gym_class_instances", "class-1", { name: "Spinning", date: "2026-03-09", time: "18:30" }),
          dropped("gym_finances", "fin-1", { name: "Water", amount: 57, currency: "EUR", date: "2026-03-02" }, "hidden"),
          dropped("routine_days", "day-1"),
        ],
      });
      const notices = screen.getAllByTestId("sync-removed-elsewhere");
      const lines = (notice: HTMLElement) => within(notice).getAllByRole("paragraph").map((line) => line.textContent);
      const REMOVED = "It was removed on another device, so your change to it was not kept.";
      expect(notices.map(lines)).toEqual([
        ["Member dues", "Ada Client", REMOVED],
        ["Classes", "Spinning · 3/9/2026 18:30", REMOVED],
        ["Finances", "Water · €57 · 3/2/2026", "You no longer have access to it here, so your change to it was not kept."],
        ["Routine days", REMOVED],
      ]);

      fireEvent.click(within(notices[0]).getByRole("button", { name: "Dismiss" }));
      await waitFor(() => expect(screen.getAllByTestId("sync-removed-elsewhere")).toHaveLength(3));
      expect(store.getState().removedElsewhere.map((row) => row.rowId)).toEqual(["class-1", "fin-1", "day-1"]);
    });

    it("keeps the heading from saying all is saved while one is listed", async () => {
      drawer({ removedElsewhere: [dropped("gym_service_patients", "patient-1", { name: "Ada Client" })] });
      await waitFor(() => expect(screen.getByRole("heading", { name: "Changes not saved" })).toBeInTheDocument());
      expect(screen.getByRole("dialog")).not.toHaveTextContent("Everything is saved");
      expect(screen.getByRole("dialog")).not.toHaveTextContent("The server refused");
      expect(screen.queryByRole("button", { name: RETRY })).toBeNull();
    });

    it("shows one that arrives while the drawer is open", async () => {
      const store = drawer({});
      expect(screen.queryByTestId("sync-removed-elsewhere")).toBeNull();
      act(() => store.setState({ removedElsewhere: [dropped("gym_service_patients", "patient-1", { name: "Ada Client" })] }));
      expect(await screen.findByTestId("sync-removed-elsewhere")).toHaveTextContent("PatientsAda Client");
    });
  });
});
