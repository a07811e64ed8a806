import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Gym, Membership, Profile } from "../../backend/mappers";
import { i18n } from "../../i18n";
import { localDateKey } from "../../lib/format";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import type { WeekClassInstance, ClassTemplate } from "../classes/classModel";
import { INITIAL_CLASS_STATE, classStore } from "../classes/classStore";
import { monthStartUtc } from "../finances/financeMonths";
import { financeStore } from "../finances/financeStore";
import type { FinanceCategory, FinanceTransaction } from "../finances/financeModel";
import { clientRowFixture } from "../members/clientRowFixture";
import { INITIAL_CLIENT_STATE, clientStore, type ClientRow } from "../members/memberStore";
import type { StaffMember } from "../staff/staffRoster";
import { INITIAL_STAFF_STATE, staffStore } from "../staff/staffStore";
import Dashboard from "./Dashboard";
import { setupChecklistStorageKey, setupChecklistStore } from "./setupChecklistStore";

const NOW = new Date(2026, 11, 16, 9, 0).getTime();
const TODAY = localDateKey(NOW);
const gym = { id: "g-1", name: "Forge Gym", currency: "EUR" } as Gym;
const me: Profile = { id: "olga", email: "olga@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };

function membership(role: string): Membership {
  return { id: "own", gymId: gym.id, profileId: me.id, role, status: "active", joinedAt: "", createdAt: "", updatedAt: "" };
}

const template = { id: "t-1", gymId: gym.id, name: "Spin" } as ClassTemplate;

function todaysClass(id: string, patch: Partial<WeekClassInstance> = {}): WeekClassInstance {
  return {
    id,
    templateId: "t-1",
    gymId: gym.id,
    name: `Class ${id}`,
    date: TODAY,
    startTime: "18:00:00",
    durationMin: 45,
    location: null,
    maxCapacity: null,
    status: "scheduled",
    notes: null,
    instructorId: null,
    instructorName: null,
    createdAt: "",
    updatedAt: "",
    bookedCount: 0,
    ...patch,
  };
}

const staffer: StaffMember = {
  profile: { id: "tom", email: "tom@gym.test", role: "trainer", createdAt: "", updatedAt: "" },
  memberships: [],
  assignedClientsCount: 0,
  weeklyClassesCount: 0,
};

const income: FinanceCategory = { id: "c-in", gymId: gym.id, name: "Dues", type: "income", isDefault: true, sortOrder: 0, archived: false, createdAt: "" };

function entry(id: string, amount: number, currency: string): FinanceTransaction {
  return {
    id,
    gymId: gym.id,
    categoryId: income.id,
    amount,
    currency,
    description: null,
    clientId: null,
    recordedBy: me.id,
    transactionDate: "2026-12-03",
    source: "manual",
    createdAt: "",
  } as FinanceTransaction;
}

interface Seed {
  role?: string;
  clients?: ClientRow[];
  staff?: StaffMember[];
  templates?: ClassTemplate[];
  classes?: WeekClassInstance[];
  transactions?: FinanceTransaction[];
  loadClients?: () => Promise<void>;
  ensureWeekInstances?: () => Promise<void>;
}

const loads = {
  loadClients: vi.fn(async () => {}),
  loadStaff: vi.fn(async () => {}),
  loadTemplates: vi.fn(async () => {}),
  loadInstancesForWeek: vi.fn(async () => {}),
  ensureWeekInstances: vi.fn(async () => {}),
  loadCategories: vi.fn(async () => {}),
  loadTransactions: vi.fn(async () => {}),
};

function seed(data: Seed = {}) {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: gym.id, loaded: true, membership: membership(data.role ?? "owner") });
  authStore.setState({ profile: me, isAuthenticated: true });
  clientStore.setState({
    ...INITIAL_CLIENT_STATE,
    clients: data.clients ?? [],
    loadClients: data.loadClients ? vi.fn(data.loadClients) : loads.loadClients,
  });
  staffStore.setState({ ...INITIAL_STAFF_STATE, staff: data.staff ?? [], loaded: true, loadStaff: loads.loadStaff });
  classStore.setState({
    ...INITIAL_CLASS_STATE,
    templates: data.templates ?? [],
    instancesByWeek: data.classes ? { "2026-12-14": data.classes } : {},
    loadTemplates: loads.loadTemplates,
    loadInstancesForWeek: loads.loadInstancesForWeek,
    ensureWeekInstances: data.ensureWeekInstances ? vi.fn(data.ensureWeekInstances) : loads.ensureWeekInstances,
  });
  financeStore.setState({
    transactions: data.transactions ?? [],
    categories: [income],
    currentMonth: monthStartUtc(2026, 0),
    loading: false,
    error: null,
    loadCategories: loads.loadCategories,
    loadTransactions: loads.loadTransactions,
  });
}

function Where() {
  const location = useLocation();
  return <div data-testid="where">{`${location.pathname} ${JSON.stringify(location.state ?? null)}`}</div>;
}

let syncStatus = createIdleSyncStatus();

async function renderDashboard() {
  syncStatus = createIdleSyncStatus();
  render(
    <SyncStatusProvider store={syncStatus}>
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<Dashboard clock={() => NOW} />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </SyncStatusProvider>,
  );
  await act(async () => {});
}

const kpi = (label: string) => screen.getByText(label).closest("a") as HTMLElement;
const checklist = () => screen.queryByText("Set up your gym");

beforeEach(async () => {
  await i18n.changeLanguage("en");
  window.localStorage.clear();
  setupChecklistStore.setState({ dismissedByGym: {}, loadedByGym: {} });
  Object.values(loads).forEach((load) => load.mockClear());
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("dashboard", () => {
  it("shows a fresh device the pulled figures once its first sync ends", async () => {
    seed();
    await renderDashboard();
    expect(within(kpi("Active clients")).getByText("0")).toBeInTheDocument();
    loads.loadClients.mockImplementationOnce(async () => {
      clientStore.setState({ clients: [clientRowFixture({ id: "ann", name: "Ann", status: "upToDate" })] });
    });
    loads.loadStaff.mockImplementationOnce(async () => {
      staffStore.setState({ staff: [staffer] });
    });
    await act(async () => syncStatus.setState({ lastSyncAt: NOW + 1000 }));
    expect(within(kpi("Active clients")).getByText("1")).toBeInTheDocument();
    expect(within(kpi("Staff")).getByText("1")).toBeInTheDocument();
    expect(loads.loadTransactions).toHaveBeenLastCalledWith(gym.id, new Date("2026-12-01T00:00:00.000Z"));
  });

  it("shows a new gym its setup checklist, and dismissing it stores that for this gym", async () => {
    seed();
    await renderDashboard();
    expect(screen.getByRole("heading", { name: "Welcome, Olga Owner" })).toBeInTheDocument();
    expect(checklist()).toBeInTheDocument();
    expect(screen.getByText("0 of 4 done")).toBeInTheDocument();
    expect(screen.getByText(/optional/).closest("button")).toHaveAttribute("data-step", "staff");

    fireEvent.click(screen.getByRole("button", { name: "Dismiss setup checklist" }));
    expect(checklist()).not.toBeInTheDocument();
    expect(window.localStorage.getItem(setupChecklistStorageKey(gym.id))).toBe("true");
  });

  it("keeps the checklist hidden once the gym's dismissal is stored", async () => {
    window.localStorage.setItem(setupChecklistStorageKey(gym.id), "true");
    seed();
    await renderDashboard();
    expect(checklist()).not.toBeInTheDocument();
  });

  it.each([
    { step: "Create your timetable", opens: '/classes {"create":true}' },
    { step: "Invite your first member", opens: "/clients null" },
    { step: "Set up dues for a member", opens: "/clients null" },
    { step: "Invite staff", opens: "/staff null" },
  ])("opens $opens from the step $step, with the members list unfiltered", async ({ step, opens }) => {
    seed();
    clientStore.getState().setFilter({ status: "overdue", search: "ann" });
    await renderDashboard();
    fireEvent.click(screen.getByText(step));
    expect(screen.getByTestId("where")).toHaveTextContent(opens);
    if (opens.startsWith("/clients")) expect(clientStore.getState().filter).toEqual({ status: "all", search: "" });
  });

  it("leaves done steps disabled", async () => {
    seed({ templates: [template] });
    await renderDashboard();
    expect(screen.getByText("1 of 4 done")).toBeInTheDocument();
    expect(screen.getByText("Create your timetable").closest("button")).toBeDisabled();
    expect(screen.getByText("Invite staff").closest("button")).toBeEnabled();
  });

  it("does not show the checklist before the first load has settled", async () => {
    let finish: () => void = () => {};
    seed({ loadClients: () => new Promise<void>((resolve) => (finish = resolve)) });
    await renderDashboard();
    expect(checklist()).not.toBeInTheDocument();
    await act(async () => finish());
    expect(checklist()).toBeInTheDocument();
  });

  it("hides the checklist once timetable, member and dues exist, and shows the figures of the stores", async () => {
    const clients = [
      clientRowFixture({ id: "ann", name: "Ann", status: "overdue", plan: { amount: 10.5, cycleStart: "2026-11-10" } }),
      clientRowFixture({ id: "bob", name: "Bob", status: "noPlan" }),
      clientRowFixture({ id: "cid", name: "Cid", status: "pending" }),
    ];
    seed({
      clients,
      templates: [template],
      classes: [todaysClass("a", { bookedCount: 2 }), todaysClass("b", { status: "cancelled" }), todaysClass("c", { date: "2026-12-18" })],
      staff: [staffer],
      transactions: [entry("x", 40, "EUR"), entry("y", 12.5, "EUR"), entry("z", 99, "USD")],
    });
    await renderDashboard();
    expect(checklist()).not.toBeInTheDocument();
    expect(within(kpi("Active clients")).getByText("2")).toBeInTheDocument();
    expect(within(kpi("Staff")).getByText("1")).toBeInTheDocument();
    expect(within(kpi("Classes today")).getByText("2")).toBeInTheDocument();
    expect(within(kpi("Monthly balance")).getByText("€52.50")).toBeInTheDocument();
    expect(financeStore.getState().currentMonth.toISOString()).toBe("2026-12-01T00:00:00.000Z");
    expect(loads.loadTransactions).toHaveBeenLastCalledWith(gym.id, new Date("2026-12-01T00:00:00.000Z"));

    clientStore.getState().setFilter({ status: "overdue", search: "ann" });
    fireEvent.click(kpi("Active clients"));
    expect(clientStore.getState().filter).toEqual({ status: "all", search: "" });
    expect(screen.getByTestId("where")).toHaveTextContent("/clients");
  });

  it("lists overdue members with what they owe and opens the members list filtered to overdue", async () => {
    seed({
      clients: [
        clientRowFixture({ id: "ann", status: "overdue", plan: { amount: 10.5, cycleStart: "2026-12-01" } }),
        clientRowFixture({ id: "bea", status: "overdue" }),
        clientRowFixture({ id: "cid", status: "pending" }),
      ],
      templates: [template],
      classes: [todaysClass("empty")],
    });
    clientStore.getState().setFilter({ search: "someone" });
    await renderDashboard();
    expect(screen.getByText("Needs attention")).toBeInTheDocument();
    const rows = screen.getAllByRole("button").filter((button) => button.hasAttribute("data-attention"));
    expect(rows.map((row) => row.getAttribute("data-attention"))).toEqual(["pending", "overdue", "emptyClasses"]);
    expect(rows[1]).toHaveTextContent("2 members overdue · €10.50 owed");

    fireEvent.click(rows[1]);
    expect(clientStore.getState().filter).toEqual({ status: "overdue", search: "" });
    expect(screen.getByTestId("where")).toHaveTextContent("/clients");
  });

  it("shows a trainer only today's classes and the upcoming ones", async () => {
    seed({ role: "trainer", clients: [clientRowFixture({ id: "ann", status: "overdue" })], classes: [todaysClass("a")] });
    await renderDashboard();
    expect(screen.getByText("Classes today")).toBeInTheDocument();
    expect(screen.queryByText("Active clients")).not.toBeInTheDocument();
    expect(screen.queryByText("Needs attention")).not.toBeInTheDocument();
    expect(screen.queryByText("Memberships expiring soon")).not.toBeInTheDocument();
    expect(checklist()).not.toBeInTheDocument();
    expect(screen.getByText("Class a")).toBeInTheDocument();
    expect(loads.loadClients).not.toHaveBeenCalled();
  });

  it("loads the week when its materialisation fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    seed({ ensureWeekInstances: async () => Promise.reject(new Error("offline")) });
    await renderDashboard();
    expect(warn).toHaveBeenCalledWith("[Dashboard] class week hydration failed:", expect.any(Error));
    expect(loads.loadInstancesForWeek).toHaveBeenCalledWith(gym.id, new Date(NOW));
  });
});
