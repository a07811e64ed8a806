import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import type { Gym, Profile } from "../../backend/mappers";
import { ToastProvider, actionToastStore } from "../../components/toasts";
import type { FinanceState } from "../finances/financeStore";
import { financeStore } from "../finances/financeStore";
import type { FinanceCategory, FinanceTransaction } from "../finances/financeModel";
import ClientDetail from "./ClientDetail";
import { clientRowFixture as row } from "./clientRowFixture";
import { clientStore, type ClientRow, type ClientState } from "./memberStore";

const gym = { id: "g-1", name: "Forge Gym", currency: "EUR" } as Gym;
const me: Profile = { id: "staff-1", email: "owner@gym.test", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const membershipCategory: FinanceCategory = {
  id: "cat-m",
  gymId: "g-1",
  name: "membership",
  type: "income",
  isDefault: true,
  sortOrder: 1,
  archived: false,
  createdAt: "",
};

function payment(i: number): FinanceTransaction {
  return {
    id: `t-${i}`,
    gymId: "g-1",
    categoryId: "cat-m",
    amount: 30,
    currency: "EUR",
    description: null,
    clientId: "ana",
    recordedBy: "staff-1",
    transactionDate: `2026-04-${String(i + 1).padStart(2, "0")}`,
    source: "dues",
    createdAt: "",
  };
}

let store: {
  loadClients: Mock<ClientState["loadClients"]>;
  saveDuesPlan: Mock<ClientState["saveDuesPlan"]>;
  setDuesPaused: Mock<ClientState["setDuesPaused"]>;
  removeDuesPlan: Mock<ClientState["removeDuesPlan"]>;
  registerDuesPayment: Mock<ClientState["registerDuesPayment"]>;
};
let listClientTransactions: Mock<FinanceState["listClientTransactions"]>;

function seed(clients: ClientRow[], transactions: FinanceTransaction[] = []) {
  store = {
    loadClients: vi.fn(async () => {}),
    saveDuesPlan: vi.fn(async () => "none" as const),
    setDuesPaused: vi.fn(async () => {}),
    removeDuesPlan: vi.fn(async () => {}),
    registerDuesPayment: vi.fn(async () => {}),
  };
  clientStore.setState({ clients, loading: false, error: null, ...store });
  listClientTransactions = vi.fn(async (_gym, _member, limit) => transactions.slice(0, limit));
  financeStore.setState({ categories: [membershipCategory], loadCategories: vi.fn(async () => {}), listClientTransactions });
}

const syncStatus = createIdleSyncStatus();

function GoTo({ to }: { to: string }) {
  const navigate = useNavigate();
  return <button onClick={() => void navigate(to)}>go {to}</button>;
}

async function renderDetail(profileId = "ana") {
  render(
    <SyncStatusProvider store={syncStatus}>
      <ToastProvider>
        <MemoryRouter initialEntries={[`/clients/${profileId}`]}>
          <GoTo to="/clients/ben" />
          <Routes>
            <Route path="/clients/:profileId" element={<ClientDetail />} />
            <Route path="/clients" element={<p>members list</p>} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>
    </SyncStatusProvider>,
  );
  await act(async () => {});
}

/** The card whose header holds the heading `name`. */
function cardOf(name: string): HTMLElement {
  return screen.getByRole("heading", { name }).closest("[data-card-section]")!.parentElement!;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date(2026, 4, 6, 12) });
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: gym.id, loaded: true });
  authStore.setState({ profile: me, isAuthenticated: true });
  actionToastStore.setState({ toast: null });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("member since", () => {
  it("names the join day of the gym's calendar, the same day the members list shows", async () => {
    gymStore.setState({ gym: { ...gym, timezone: "America/Argentina/Buenos_Aires" } });
    seed([row({ id: "ana", name: "Ana", status: "noPlan", joinedAt: "2026-04-01T01:30:00.000Z" })]);
    await renderDetail();
    expect(screen.getByText(/^Member since 3\/31\/2026 /)).toBeInTheDocument();
  });
});

describe("dues card", () => {
  it.each([
    ["overdue", { cycleStart: "2026-03-06", amount: 19.99 }, /^Owes 2 payments · €39\.98 · due since .+\.$/],
    ["due today", { cycleStart: "2026-05-06", amount: 30 }, /^Due today · €30\.00\.$/],
    ["up to date", { cycleStart: "2026-01-09", paidThrough: "2026-05-09" }, /^Renews in 3 days · .+\.$/],
    ["paused", { cycleStart: "2020-01-01", status: "paused" as const }, /^Dues are paused/],
    ["in a code Intl refuses", { cycleStart: "2026-05-06", amount: 30, currency: "EU" }, /^Due today · 30\.00 EU\.$/],
  ])("reads the dues line of a plan: %s", async (_label, plan, line) => {
    seed([row({ id: "ana", name: "Ana", status: "upToDate", plan })]);
    await renderDetail();
    expect(screen.getByText(line)).toBeInTheDocument();
    expect(within(cardOf("Membership dues")).getByRole("button", { name: "Register payment" })).toBeEnabled();
  });

  it("pauses the plan and shows a failure in the card", async () => {
    seed([row({ id: "ana", name: "Ana", status: "upToDate", plan: { cycleStart: "2026-06-01" } })]);
    store.setDuesPaused.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderDetail();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Pause" })));
    expect(store.setDuesPaused).toHaveBeenCalledWith("g-1", "ana", true);
    expect(screen.getByText("Couldn't reach the server. Check your connection and try again.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Pause" })).toBeEnabled();
  });

  it("removes the plan only after confirmation", async () => {
    seed([row({ id: "ana", name: "Ana", status: "upToDate", plan: { cycleStart: "2026-06-01" } })]);
    await renderDetail();
    fireEvent.click(screen.getByRole("button", { name: "Remove dues" }));
    expect(store.removeDuesPlan).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" })));
    expect(store.removeDuesPlan).toHaveBeenCalledWith("g-1", "ana");
  });

  it.each([
    ["queued", "toast"],
    ["failed", "The dues plan was saved, but the first payment was not recorded. Register it from the member's dues."],
  ] as const)("a new plan whose first payment was %s says so", async (result, expected) => {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })]);
    store.saveDuesPlan.mockResolvedValueOnce(result);
    await renderDetail();
    fireEvent.click(screen.getByRole("button", { name: "Set up dues" }));
    fireEvent.change(screen.getByRole("textbox", { name: /^Amount/ }), { target: { value: "45" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(store.saveDuesPlan).toHaveBeenCalledWith(
      "g-1",
      "ana",
      { amount: 45, currency: "EUR", period: "monthly", cycleStart: "2026-05-06" },
      { categoryId: "cat-m", recordedBy: "staff-1" },
    );
    if (expected === "toast") {
      expect(actionToastStore.getState().toast?.message).toMatch(/^Payment of €45\.00 registered$/);
    } else {
      expect(screen.getByText(expected)).toBeInTheDocument();
      expect(actionToastStore.getState().toast).toBeNull();
    }
  });
});

describe("on a fresh device", () => {
  function freshDevice() {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })]);
    // Read before the first sync has brought the gym's categories.
    const loadCategories = vi.fn(async () => financeStore.setState({ categories: [] }));
    financeStore.setState({ categories: [], loadCategories });
    return loadCategories;
  }

  async function openNewPlan() {
    fireEvent.click(screen.getByRole("button", { name: "Set up dues" }));
    fireEvent.change(screen.getByRole("textbox", { name: /^Amount/ }), { target: { value: "45" } });
    return screen.getByRole("checkbox", { name: /Record the first payment now/ });
  }

  it("takes the dues category that the first sync brings, so the first payment is recorded", async () => {
    const loadCategories = freshDevice();
    await renderDetail();
    expect(loadCategories).toHaveBeenCalledTimes(1);
    loadCategories.mockImplementation(async () => financeStore.setState({ categories: [membershipCategory] }));
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() + 10 }));

    const record = await openNewPlan();
    expect(record).toBeEnabled();
    expect(record).toBeChecked();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(store.saveDuesPlan).toHaveBeenCalledWith("g-1", "ana", expect.anything(), { categoryId: "cat-m", recordedBy: "staff-1" });
  });

  it("says so when the plan is saved without the first payment for want of a category", async () => {
    freshDevice();
    await renderDetail();
    const record = await openNewPlan();
    expect(record).toBeDisabled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(store.saveDuesPlan).toHaveBeenCalledWith("g-1", "ana", expect.anything(), undefined);
    expect(
      screen.getByText("The dues plan was saved, but the first payment was not recorded. Register it from the member's dues."),
    ).toBeInTheDocument();
  });

  it("says nothing when the user turned the first payment off", async () => {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })]);
    await renderDetail();
    fireEvent.click(await openNewPlan());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(store.saveDuesPlan).toHaveBeenCalledWith("g-1", "ana", expect.anything(), undefined);
    expect(screen.queryByText(/the first payment was not recorded/)).not.toBeInTheDocument();
  });
});

describe("one-off payment", () => {
  let recordTransaction: Mock<FinanceState["recordTransaction"]>;

  async function openOneOff() {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })]);
    recordTransaction = vi.fn(async () => {});
    financeStore.setState({ recordTransaction });
    await renderDetail();
    fireEvent.click(within(cardOf("Payments")).getByRole("button", { name: "Register payment" }));
    const dialog = screen.getByRole("dialog", { name: "Register a payment" });
    fireEvent.change(within(dialog).getByRole("textbox", { name: /^Amount/ }), { target: { value: "15,5" } });
    return dialog;
  }

  it("records income for this member on the gym's day and confirms it", async () => {
    const dialog = await openOneOff();
    expect(within(dialog).queryByLabelText("Client")).not.toBeInTheDocument();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Save" })));
    expect(recordTransaction).toHaveBeenCalledWith("g-1", "staff-1", {
      categoryId: "cat-m",
      amount: 15.5,
      currency: "EUR",
      description: null,
      clientId: "ana",
      transactionDate: "2026-05-06",
    });
    expect(screen.getByText("Payment from Ana registered")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("keeps the dialog open with an error when nobody is signed in", async () => {
    authStore.setState({ profile: null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const dialog = await openOneOff();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Save" })));
    expect(recordTransaction).not.toHaveBeenCalled();
    expect(within(dialog).getByRole("alert")).toHaveTextContent(/./);
    expect(screen.queryByText("Payment from Ana registered")).not.toBeInTheDocument();
  });
});

describe("payments card", () => {
  it("shows 8 of 9 payments with See all, and reads up to 500 once expanded", async () => {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })], Array.from({ length: 12 }, (_, i) => payment(i)));
    await renderDetail();
    expect(listClientTransactions).toHaveBeenLastCalledWith("g-1", "ana", 9);
    expect(screen.getAllByTestId("member-payment")).toHaveLength(8);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "See all" })));
    expect(listClientTransactions).toHaveBeenLastCalledWith("g-1", "ana", 500);
    expect(screen.getAllByTestId("member-payment")).toHaveLength(12);
    expect(screen.getByRole("button", { name: "Show less" })).toBeInTheDocument();
  });

  it("exactly 8 payments show without a toggle", async () => {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" })], Array.from({ length: 8 }, (_, i) => payment(i)));
    await renderDetail();
    expect(screen.getAllByTestId("member-payment")).toHaveLength(8);
    expect(screen.queryByRole("button", { name: "See all" })).toBeNull();
  });
});

describe("member lookup", () => {
  it("a member of another gym reads as not found once the members have loaded", async () => {
    seed([]);
    await renderDetail("someone-else");
    expect(store.loadClients).toHaveBeenCalledWith("g-1");
    expect(screen.getByText("Client not found in this gym.")).toBeInTheDocument();
  });

  it("shows a skeleton while the members are still loading", async () => {
    seed([]);
    store.loadClients.mockImplementation(() => new Promise(() => {}));
    clientStore.setState({ loadClients: store.loadClients });
    await renderDetail("ana");
    expect(screen.getByTestId("client-detail-loading")).toBeInTheDocument();
  });
});

describe("loading", () => {
  it("never shows the previous member's payments after switching members mid-load", async () => {
    seed([row({ id: "ana", name: "Ana", status: "noPlan" }), row({ id: "ben", name: "Ben", status: "noPlan" })]);
    let releaseAna: (rows: FinanceTransaction[]) => void = () => {};
    listClientTransactions.mockImplementation(async (_gym, member) =>
      member === "ana" ? new Promise<FinanceTransaction[]>((resolve) => (releaseAna = resolve)) : [],
    );
    await renderDetail("ana");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "go /clients/ben" })));
    expect(screen.getByRole("heading", { name: "Ben" })).toBeInTheDocument();
    await act(async () => releaseAna([payment(1), payment(2)]));
    expect(screen.queryAllByTestId("member-payment")).toHaveLength(0);
    expect(screen.getByText("No payment has been recorded for this member yet.")).toBeInTheDocument();
  });

  it("runs a failed loader again after the next completed sync", async () => {
    seed([]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    store.loadClients.mockRejectedValueOnce(new Error("offline"));
    await renderDetail("ana");
    expect(warn).toHaveBeenCalledWith("[ClientDetail]", "clients", "load failed, will retry on sync:", expect.any(Error));
    expect(store.loadClients).toHaveBeenCalledTimes(1);
    store.loadClients.mockImplementationOnce(async () => {
      clientStore.setState({ clients: [row({ id: "ana", name: "Ana", status: "noPlan" })] });
    });
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
    expect(store.loadClients).toHaveBeenCalledWith("g-1");
    expect(screen.getByRole("heading", { name: "Ana" })).toBeInTheDocument();
  });

  it("follows the mirror after each completed sync, so a refused payment disappears at once", async () => {
    seed([row({ id: "ana", name: "Ana", status: "upToDate", plan: { cycleStart: "2026-06-01" } })], [payment(0)]);
    await renderDetail();
    expect(screen.getAllByTestId("member-payment")).toHaveLength(1);
    const loadsBefore = store.loadClients.mock.calls.length;
    listClientTransactions.mockResolvedValue([]);
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() + 5 }));
    expect(store.loadClients.mock.calls.length).toBeGreaterThan(loadsBefore);
    expect(screen.queryAllByTestId("member-payment")).toHaveLength(0);
  });
});
