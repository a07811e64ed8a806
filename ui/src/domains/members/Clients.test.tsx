import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import type { Gym, Profile } from "../../backend/mappers";
import { localDateKey } from "../../lib/format";
import { ToastProvider, actionToastStore } from "../../components/toasts";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { financeStore } from "../finances/financeStore";
import type { FinanceCategory } from "../finances/financeModel";
import Clients from "./Clients";
import { clientRowFixture as row } from "./clientRowFixture";
import { JoinRequestRefusalError } from "./memberErrors";
import { clientStore, type ClientRow, type ClientState } from "./memberStore";
import type { GymInvite } from "../staff/gymInvite";
import { INITIAL_INVITE_STATE, inviteStore } from "../staff/inviteStore";

const saveCsv = vi.hoisted(() => vi.fn<(text: string, fileName: string) => Promise<"saved" | "cancelled">>());
vi.mock("../../lib/csv/saveCsv", () => ({ saveCsv }));

const gym = { id: "g-1", name: "Forge Gym", currency: "EUR" } as Gym;
const me: Profile = { id: "staff-1", email: "owner@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const membership: FinanceCategory = {
  id: "cat-m",
  gymId: "g-1",
  name: "membership",
  type: "income",
  isDefault: true,
  sortOrder: 1,
  archived: false,
  createdAt: "",
};

const today = localDateKey();
const rows: ClientRow[] = [
  row({ id: "up", name: "Uma Up", status: "upToDate", plan: { cycleStart: "2999-01-01" } }),
  row({ id: "paused", name: "Paula Paused", status: "paused", plan: { status: "paused", cycleStart: "2020-01-01" } }),
  row({ id: "today", name: "Tod Today", status: "dueToday", plan: { cycleStart: today } }),
  row({ id: "late", name: "Lena Late", status: "overdue", plan: { cycleStart: "2020-01-15", amount: 30 } }),
  row({ id: "req", email: "rita@gym.test", status: "pending" }),
];

let actions: {
  loadClients: Mock<ClientState["loadClients"]>;
  approveClient: Mock<ClientState["approveClient"]>;
  rejectClient: Mock<ClientState["rejectClient"]>;
  registerDuesPayment: Mock<ClientState["registerDuesPayment"]>;
};

function seed(clients: ClientRow[], extra: { loadFails?: boolean } = {}) {
  actions = {
    loadClients: vi.fn(async () => {
      if (extra.loadFails) {
        clientStore.setState({ error: "Couldn't read members." });
        throw new Error("boom");
      }
    }),
    approveClient: vi.fn(async () => {}),
    rejectClient: vi.fn(async () => {}),
    registerDuesPayment: vi.fn(async () => {}),
  };
  clientStore.setState({ clients, loading: false, error: null, filter: { search: "", status: "all" }, ...actions });
}

function DetailProbe() {
  return <p>detail of {useParams().profileId}</p>;
}

const syncStatus = createIdleSyncStatus();

async function renderScreen() {
  render(
    <SyncStatusProvider store={syncStatus}>
      <ToastProvider>
        <MemoryRouter initialEntries={["/clients"]}>
          <Routes>
            <Route path="/clients" element={<Clients />} />
            <Route path="/clients/:profileId" element={<DetailProbe />} />
            <Route path="/finances" element={<p>finances screen</p>} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>
    </SyncStatusProvider>,
  );
  await act(async () => {});
}

const bodyRows = () => screen.getAllByRole("row").slice(1);
const rowOf = (name: string) => screen.getByText(name).closest("tr") as HTMLElement;

beforeEach(() => {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: gym.id, loaded: true });
  authStore.setState({ profile: me, isAuthenticated: true });
  financeStore.setState({ categories: [membership], loadCategories: vi.fn(async () => {}) });
  inviteStore.setState({ ...INITIAL_INVITE_STATE, loadInvites: vi.fn(async () => {}) });
  actionToastStore.setState({ toast: null });
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  saveCsv.mockReset();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("members list", () => {
  it("shows a join request that arrives with a sync, without a manual retry", async () => {
    seed([row({ id: "up", name: "Uma Up", status: "upToDate" })]);
    await renderScreen();
    actions.loadClients.mockImplementationOnce(async () => {
      clientStore.setState({ clients: [...clientStore.getState().clients, row({ id: "req", email: "rita@gym.test", status: "pending" })] });
    });
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
    expect(actions.loadClients).toHaveBeenLastCalledWith("g-1");
    expect(within(rowOf("rita@gym.test")).getByRole("button", { name: "Approve" })).toBeInTheDocument();
  });

  it("dates members on the gym's calendar, in the interface's language", async () => {
    gymStore.setState({ gym: { ...gym, timezone: "America/Argentina/Buenos_Aires" } });
    seed([row({ id: "late-night", name: "Nina Night", status: "noPlan" })]);
    clientStore.setState({
      clients: [{ ...clientStore.getState().clients[0], membership: { ...clientStore.getState().clients[0].membership, joinedAt: "2026-04-01T01:30:00.000Z" } }],
    });
    await renderScreen();
    expect(within(rowOf("Nina Night")).getByText("3/31/2026")).toBeInTheDocument();
  });

  it("lists join requests, then who owes, with the actions each status allows", async () => {
    seed(rows);
    await renderScreen();
    expect(actions.loadClients).toHaveBeenCalledWith("g-1");
    expect(bodyRows().map((r) => within(r).getAllByRole("cell")[0].textContent)).toEqual([
      "Rrita@gym.test",
      "LLena Latelate@gym.test",
      "TTod Todaytoday@gym.test",
      "UUma Upup@gym.test",
      "PPaula Pausedpaused@gym.test",
    ]);
    expect(within(rowOf("Lena Late")).getByText(/^Overdue · .*€/)).toBeInTheDocument();
    expect(within(rowOf("Tod Today")).getByText("Due today")).toBeInTheDocument();
    for (const name of ["Lena Late", "Tod Today"]) {
      expect(within(rowOf(name)).getByRole("button", { name: "Register payment" })).toBeInTheDocument();
    }
    for (const name of ["Paula Paused", "Uma Up"]) expect(within(rowOf(name)).queryByRole("button")).toBeNull();
    expect(within(rowOf("rita@gym.test")).getByRole("button", { name: "Approve" })).toBeInTheDocument();
  });

  // Layout is not computed here, so this reads how each column is told to behave when the table is narrower than its text.
  it("lets a long name and e-mail give way on a narrow window, so the status and a request's answers stay whole", async () => {
    const name = "Maximiliana Bartholomew-Featherstonehaugh de la Cruz";
    const email = "maximiliana.featherstonehaugh@a-long-domain.example.test";
    seed([row({ id: "req", name, email, status: "pending" }), row({ id: "up", name: "Uma Up", status: "upToDate" })]);
    await renderScreen();
    const headers = screen.getAllByRole("columnheader").map((header) => header.textContent);
    const cell = (who: string, header: string) => within(rowOf(who)).getAllByRole("cell")[headers.indexOf(header)];
    const givesWay = (element: HTMLElement) => element.classList.contains("max-w-0") && element.classList.contains("truncate");

    expect(givesWay(cell(name, "Client"))).toBe(true);
    // The name keeps a second line, so a squeezed column still shows a first and last name.
    expect(within(cell(name, "Client")).getByTitle(name)).toHaveClass("line-clamp-2");
    expect(within(cell(name, "Client")).getByTitle(email)).toHaveClass("truncate");
    for (const header of ["Status", "Actions"]) expect(givesWay(cell(name, header))).toBe(false);
    expect(cell(name, "Actions")).toHaveClass("whitespace-nowrap");
    expect(within(cell(name, "Actions")).getAllByRole("button").map((button) => button.textContent)).toEqual(["Approve", "Reject"]);
    expect(within(cell("Uma Up", "Status")).getByText("Up to date")).toHaveClass("whitespace-nowrap");
  });

  it("counts each status option over the search only, and opens a member on row click but not on its buttons", async () => {
    seed(rows);
    await renderScreen();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search by name or email" }), { target: { value: "LA" } });
    const options = [...(screen.getByRole("combobox", { name: "Status" }) as HTMLSelectElement).options].map((o) => o.textContent);
    expect(options).toEqual([
      "All statuses (2)",
      "Up to date (0)",
      "Due today (0)",
      "Overdue (1)",
      "Paused (1)",
      "No plan (0)",
      "Pending (0)",
      "Inactive (0)",
    ]);
    fireEvent.click(within(rowOf("Lena Late")).getByRole("button", { name: "Register payment" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByText("Paula Paused"));
    expect(await screen.findByText("detail of paused")).toBeInTheDocument();
  });

  it("shows the no-match state for a filter that hides every member, and its action clears search and status", async () => {
    seed(rows);
    clientStore.setState({ filter: { search: "nobody", status: "overdue" } });
    await renderScreen();
    expect(screen.getByText("No clients match")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(clientStore.getState().filter).toEqual({ search: "", status: "all" });
    expect(bodyRows()).toHaveLength(5);
  });

  it("shows the empty state for a gym without members, even with a status filter, and a failed load's error", async () => {
    seed([], { loadFails: true });
    clientStore.setState({ filter: { search: "", status: "overdue" } });
    await renderScreen();
    expect(screen.getByText("No clients yet")).toBeInTheDocument();
    expect(screen.getByText("Couldn't read members.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Export CSV" })).toBeDisabled();
  });
});

describe("join requests", () => {
  it("refuses to answer while offline and sends nothing", async () => {
    seed(rows);
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await renderScreen();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Approve" })));
    expect(screen.getByText(/You're offline. Approving or rejecting/)).toBeInTheDocument();
    expect(actions.approveClient).not.toHaveBeenCalled();
  });

  it("approves and names the new member", async () => {
    seed(rows);
    await renderScreen();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Approve" })));
    expect(actions.approveClient).toHaveBeenCalledWith("g-1", "m-req");
    expect(screen.getByText("rita@gym.test is now a member of the gym.")).toBeInTheDocument();
  });

  it("keeps the reject confirmation open when the request was already answered", async () => {
    seed(rows);
    actions.rejectClient.mockRejectedValueOnce(new JoinRequestRefusalError("membership_not_pending", { code: "P0002" }));
    await renderScreen();
    fireEvent.click(screen.getByRole("button", { name: "Reject" }));
    const dialog = screen.getByRole("dialog", { name: "Reject this request?" });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Reject" })));
    expect(actions.rejectClient).toHaveBeenCalledWith("g-1", "m-req");
    expect(screen.getByText(/This request is no longer pending/)).toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Reject this request?" })).toBeInTheDocument();

    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Reject" })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("rita@gym.test's request was rejected.")).toBeInTheDocument();
  });
});

describe("dues payment from the list", () => {
  it("registers for the signed-in recorder and offers the finances month of the payment", async () => {
    seed(rows);
    await renderScreen();
    fireEvent.click(within(rowOf("Lena Late")).getByRole("button", { name: "Register payment" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText(/the period due on .*2020/)).toBeInTheDocument();
    fireEvent.change(within(dialog).getByLabelText("Paid on"), { target: { value: "2025-11-20" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Register payment" })));
    expect(actions.registerDuesPayment).toHaveBeenCalledWith("g-1", "staff-1", "late", {
      categoryId: "cat-m",
      amount: 30,
      transactionDate: "2025-11-20",
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    const toast = actionToastStore.getState().toast;
    expect(toast).toMatchObject({ message: expect.stringMatching(/^Payment of .*30.* registered$/), actionLabel: "View in Finances" });
    await act(async () => actionToastStore.getState().runAction());
    expect(financeStore.getState().currentMonth.toISOString()).toBe("2025-11-01T00:00:00.000Z");
    expect(screen.getByText("finances screen")).toBeInTheDocument();
  });

  it("without a signed-in profile the dialog refuses and stays open", async () => {
    seed(rows);
    authStore.setState({ profile: null });
    await renderScreen();
    fireEvent.click(within(rowOf("Tod Today")).getByRole("button", { name: "Register payment" }));
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Register payment" })));
    expect(actions.registerDuesPayment).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});

describe("export", () => {
  it("writes only the rows shown, in list order, and confirms the save", async () => {
    seed(rows);
    saveCsv.mockResolvedValue("saved");
    await renderScreen();
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "la" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Export CSV" })));
    const [text, fileName] = saveCsv.mock.calls[0];
    const names = text.split("\r\n").slice(1).filter(Boolean).map((line) => line.split(",")[0]);
    expect(names).toEqual(["Lena Late", "Paula Paused"]);
    expect(fileName).toMatch(/^forge-gym-members-\d{4}-\d{2}-\d{2}\.csv$/);
    expect(screen.getByText("File saved.")).toBeInTheDocument();
  });

  it.each([
    ["a cancelled save shows nothing", () => saveCsv.mockResolvedValue("cancelled"), null],
    ["a failed save shows the failure", () => saveCsv.mockRejectedValue(new Error("disk full")), "We couldn't create the file. Try again."],
  ])("%s", async (_label, arrange, text) => {
    seed(rows);
    arrange();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await renderScreen();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Export CSV" })));
    expect(screen.queryByText("File saved.")).toBeNull();
    if (text) {
      expect(screen.getByText(text)).toBeInTheDocument();
      expect(logged).toHaveBeenCalledWith("[clients] export failed:", expect.any(Error));
    }
  });
});

describe("inviting members", () => {
  const invite = (id: string, role: GymInvite["role"]): GymInvite => ({
    id,
    gymId: "g-1",
    email: `${id}@gym.test`,
    role,
    token: `tok-${id}`,
    expiresAt: "2999-01-01T00:00:00Z",
    createdAt: "2026-03-01T00:00:00Z",
  });

  it("loads the gym's invitations, lists only client ones, and opens the invitation dialog from the header", async () => {
    seed(rows);
    inviteStore.setState({ invites: [invite("c1", "client"), invite("t1", "trainer")] });
    await renderScreen();
    expect(inviteStore.getState().loadInvites).toHaveBeenCalledWith("g-1");
    expect(screen.getByText("c1@gym.test")).toBeInTheDocument();
    expect(screen.queryByText("t1@gym.test")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Invite client" }));
    expect(screen.getByRole("dialog", { name: "Invite a client" })).toBeInTheDocument();
  });

  it("offers the invitation from the empty state of a gym without members", async () => {
    seed([]);
    await renderScreen();
    const invites = screen.getAllByRole("button", { name: "Invite client" });
    expect(invites).toHaveLength(2);
    fireEvent.click(invites[1]);
    expect(screen.getByRole("dialog", { name: "Invite a client" })).toBeInTheDocument();
  });
});
