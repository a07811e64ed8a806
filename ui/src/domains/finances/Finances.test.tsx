import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { authStore } from "../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../session/gym/gymStore";
import type { Gym, Profile } from "../../backend/mappers";
import { localDateStamp } from "../../lib/csv/csvFileName";
import { getDatabase, initializeDatabase } from "../../lib/db";
import type { InvokeTransport } from "../../native/invoke";
import { ToastProvider } from "../../components/toasts";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { holdReads } from "../../../test/heldReads";
import { syncService } from "../../sync/engine/syncService";
import { monthStartUtc } from "./financeMonths";
import { financeStore } from "./financeStore";
import Finances from "./Finances";

const database = useFreshLocalDatabase();
// Every read goes through the SQL driver process, which is slow when the whole suite runs at once.
configure({ asyncUtilTimeout: 10_000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const profile: Profile = { id: "me", email: "owner@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym: Gym = {
  id: GYM, name: "Gimnasio Peña", currency: "EUR", practitionersCanCollectPayments: false, isPublic: false, createdAt: "", updatedAt: "",
};

async function insertMember(id: string, fullName: string | null, email: string, joinedAt: number) {
  await sql("INSERT INTO profiles (id, email, full_name, created_at) VALUES (?, ?, ?, 0)", [id, email, fullName]);
  await sql("INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES (?, ?, ?, 'client', 'active', ?, 0, 0)", [`ms-${id}`, GYM, id, joinedAt]);
}

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

async function insertCategory(id: string, name: string, type: "income" | "expense", sortOrder: number, isDefault = true) {
  await sql(
    "INSERT INTO finance_categories (id, gym_id, name, type, is_default, sort_order, archived, created_at, pending_sync) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0)",
    [id, GYM, name, type, isDefault ? 1 : 0, sortOrder],
  );
}

async function insertEntry(id: string, values: { category: string; amount: number; date: string; currency?: string; clientId?: string; source?: string; description?: string }) {
  await sql(
    "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, description, client_id, recorded_by, transaction_date, source, created_at, pending_sync) " +
      "VALUES (?, ?, ?, ?, ?, ?, ?, 'me', ?, ?, 0, 0)",
    [id, GYM, values.category, values.amount, values.currency ?? "EUR", values.description ?? null, values.clientId ?? null, values.date, values.source ?? "manual"],
  );
}

let nativeCalls: string[];
let saved: { defaultPath?: unknown; text?: unknown };
/** Answers the host's save dialog and file write the way the user would; everything else reaches the database. */
function hostDialog(answer: string | null | Error) {
  database.route(
    (driver): InvokeTransport => ({
      invoke: async (command, args) => {
        if (command === "plugin:dialog|save") {
          nativeCalls.push(command);
          saved.defaultPath = (args.options as Record<string, unknown> | undefined)?.defaultPath;
          if (answer instanceof Error) throw answer;
          return answer;
        }
        if (command === "plugin:fs|write_text_file") {
          saved.text = args.body;
          nativeCalls.push(`${command} ${decodeURIComponent(String((args.headers as Record<string, string>).path))}`);
          return null;
        }
        return driver.invoke(command, args);
      },
    }),
  );
}

beforeEach(async () => {
  nativeCalls = [];
  saved = {};
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  await sql("DELETE FROM gym_finances");
  await sql("DELETE FROM finance_categories");
  await sql("DELETE FROM gym_memberships");
  await sql("DELETE FROM profiles");
  await insertMember("m-1", "Ana Ruiz", "ana@gym.test", 2);
  await insertMember("m-2", null, "bo@gym.test", 1);
  await insertCategory("c-membership", "membership", "income", 1);
  await insertCategory("c-services", "services", "income", 2);
  await insertCategory("c-rent", "rent", "expense", 3);
  authStore.setState({ profile, isAuthenticated: true });
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    membership: { id: "ms-me", gymId: GYM, profileId: "me", role: "owner", status: "active", joinedAt: "", createdAt: "", updatedAt: "" },
    loaded: true,
  });
  financeStore.setState({ transactions: [], categories: [], transactionsFor: null, loading: false, error: null });
  // March is the month the user has chosen, so opening the screen keeps it.
  financeStore.getState().setCurrentMonth(monthStartUtc(2026, 2));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  database.route((driver) => driver);
});

async function renderScreen() {
  render(
    <ToastProvider>
      <Finances />
    </ToastProvider>,
  );
  await screen.findByTestId("summary-Income");
}

const table = () => screen.getByRole("table");
const bodyRows = () => within(table()).getAllByRole("row").slice(1);

describe("Finances screen", () => {
  it("opens on the month of the gym's today, not of the UTC clock", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2026-04-01T00:30:00Z") });
    try {
      financeStore.reset();
      gymStore.setState({ gym: { ...gym, timezone: "America/Argentina/Buenos_Aires" } });
      await renderScreen();
      expect(await screen.findByText("March 2026")).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("lists the month's entries and totals only the gym's currency", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 100, date: "2026-03-01", clientId: "m-1", source: "dues" });
    await insertEntry("e2", { category: "c-rent", amount: 40.5, date: "2026-03-10", description: "March rent" });
    await insertEntry("e3", { category: "c-services", amount: 100, date: "2026-03-31", currency: "USD", clientId: "gone" });
    await insertEntry("e4", { category: "c-membership", amount: 999, date: "2026-04-01" });
    await renderScreen();

    expect(await screen.findByText("March 2026")).toBeInTheDocument();
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    expect(screen.getByTestId("summary-Income").textContent).toBe("+€100.00");
    expect(screen.getByTestId("summary-Expense").textContent).toBe("-€40.50");
    expect(screen.getByTestId("summary-Balance").textContent).toBe("+€59.50");
    expect(screen.getByTestId("finances-other-currencies").textContent).toBe("Not included: entries in USD +$100.00.");

    // What a wide table shows: the category's copy under the description is for a narrow one.
    const wideText = (cell: HTMLElement) => {
      const copy = cell.cloneNode(true) as HTMLElement;
      copy.querySelectorAll("[data-narrow-only]").forEach((element) => element.remove());
      return copy.textContent;
    };
    const cells = (index: number) => within(bodyRows()[index]).getAllByRole("cell").map(wideText);
    expect(cells(0).slice(0, 5)).toEqual(["3/31/2026", "Services", "—", "Former client", "+$100.00"]);
    expect(cells(1).slice(0, 5)).toEqual(["3/10/2026", "Rent", "March rent", "—", "-€40.50"]);
    expect(cells(2).slice(0, 5)).toEqual(["3/1/2026", "MembershipDues", "—", "Ana Ruiz", "+€100.00"]);
  });

  // Layout is not computed here, so this reads how each column is told to behave when the table is narrower than its text.
  it("lets only the free-text columns give way on a narrow window, in two lines, and pins no column over the amount", async () => {
    const description = "Monthly membership with personal training sessions and sauna access included";
    await insertEntry("e1", { category: "c-membership", amount: 1234.5, date: "2026-03-01", clientId: "m-1", description });
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(1));

    const headers = within(table()).getAllByRole("columnheader").map((header) => header.textContent);
    const cell = (header: string) => within(bodyRows()[0]).getAllByRole("cell")[headers.indexOf(header)];
    const givesWay = (element: HTMLElement) => element.classList.contains("max-w-0") && element.classList.contains("truncate");
    const pinned = (element: HTMLElement) => element.classList.contains("sticky");

    for (const [header, fullText] of [["Description", description], ["Client", "Ana Ruiz"]]) {
      expect(givesWay(cell(header))).toBe(true);
      // One line of a column squeezed to a word read "Ana R…"; two show a name whole.
      expect(within(cell(header)).getByTitle(fullText)).toHaveTextContent(fullText);
      expect(within(cell(header)).getByTitle(fullText)).toHaveClass("line-clamp-2", "whitespace-normal");
    }
    // A total wider than a third of a narrow window breaks inside its card rather than run out of it.
    for (const total of ["Income", "Expense", "Balance"]) {
      expect(screen.getByTestId(`summary-${total}`)).toHaveClass("wrap-anywhere");
      expect(screen.getByTestId(`summary-${total}`)).not.toHaveClass("whitespace-nowrap");
    }
    for (const header of ["Date", "Amount", "Actions"]) {
      expect(givesWay(cell(header))).toBe(false);
      expect(pinned(cell(header))).toBe(false);
    }
    expect(within(cell("Actions")).getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual(["Edit", "Delete"]);
    // The category column gives way before the names do, and its pill moves under the description.
    expect(within(table()).getByRole("columnheader", { name: "Category" })).toHaveClass("hidden", "@4xl:table-cell");
    const narrowCategory = cell("Description").querySelector("[data-narrow-only]");
    expect(narrowCategory).toHaveClass("@4xl:hidden");
    expect(narrowCategory).toHaveTextContent("Membership");
  });

  it("moves between months and shows the empty state with its action once loaded", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(1));

    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    expect(await screen.findByText("No transactions this month")).toBeInTheDocument();
    expect(screen.getByText("April 2026")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Export CSV" })).toBeDisabled();

    fireEvent.click(within(screen.getByText("No transactions this month").parentElement!).getByRole("button", { name: "Record income" }));
    expect(screen.getByRole("dialog", { name: "Record income" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous month" }));
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
  });

  it("records an expense for the signed-in user and shows it", async () => {
    await renderScreen();
    fireEvent.click(await screen.findByRole("button", { name: "Record expense" }));
    const dialog = screen.getByRole("dialog", { name: "Record expense" });
    fireEvent.change(within(dialog).getByLabelText("Amount (EUR)"), { target: { value: "1234,5" } });
    fireEvent.change(within(dialog).getByLabelText("Date"), { target: { value: "2026-03-20" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(await rows("SELECT category_id, amount, currency, recorded_by, transaction_date, client_id FROM gym_finances")).toEqual([
      { category_id: "c-rent", amount: 1234.5, currency: "EUR", recorded_by: "me", transaction_date: "2026-03-20", client_id: null },
    ]);
    await waitFor(() => expect(screen.getByTestId("summary-Expense")).toHaveTextContent("-€1,234.50"));
  });

  it("keeps the dialog open with an error, saving nothing, when nobody is signed in", async () => {
    authStore.setState({ profile: null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderScreen();
    fireEvent.click(await screen.findByRole("button", { name: "Record expense" }));
    const dialog = screen.getByRole("dialog", { name: "Record expense" });
    fireEvent.change(within(dialog).getByLabelText("Amount (EUR)"), { target: { value: "12" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(/./);
    expect(screen.getByRole("dialog", { name: "Record expense" })).toBeInTheDocument();
    expect(await rows("SELECT id FROM gym_finances")).toEqual([]);
  });

  it("deletes at once and brings the entry back from the undo toast", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(1));

    fireEvent.click(within(bodyRows()[0]).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Transaction deleted")).toBeInTheDocument();
    expect(await screen.findByText("No transactions this month")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    expect(await rows("SELECT deleted_at FROM gym_finances WHERE id = 'e1'")).toEqual([{ deleted_at: null }]);
  });

  it("shows a failed load in the banner as a readable message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    database.route(
      (driver): InvokeTransport => ({
        invoke: async (command, args) => {
          if (command === "plugin:sql|select" && String(args.query).includes("gym_finances")) throw new Error("disk I/O error");
          return driver.invoke(command, args);
        },
      }),
    );
    await renderScreen();
    const banner = await screen.findByText(/./, { selector: "div[role=alert]" });
    expect(banner.textContent).not.toMatch(/disk I\/O|select/i);
    expect(banner.textContent).toBe(financeStore.getState().error);
  });

  it("keeps a filter on a category archived meanwhile while the month uses it", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await insertEntry("e2", { category: "c-rent", amount: 5, date: "2026-03-06" });
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(2));

    const categoryFilter = screen.getAllByLabelText("Category")[0] as HTMLSelectElement;
    fireEvent.change(categoryFilter, { target: { value: "c-rent" } });
    expect(bodyRows()).toHaveLength(1);
    fireEvent.change(screen.getByLabelText("Type"), { target: { value: "income" } });
    expect(screen.getByText("No transactions this month")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Type"), { target: { value: "all" } });

    fireEvent.click(screen.getByRole("button", { name: "Categories" }));
    const manager = screen.getByRole("dialog", { name: "Manage categories" });
    fireEvent.click(within(within(manager).getByTestId("category-row-c-rent")).getByRole("button", { name: "Archive" }));
    await within(manager).findByText("Archived");
    fireEvent.click(within(manager).getByRole("button", { name: "Done" }));

    await waitFor(() => expect(within(categoryFilter).getByRole("option", { name: "Rent" })).toBeInTheDocument());
    expect(categoryFilter.value).toBe("c-rent");
    expect(bodyRows()).toHaveLength(1);
  });

  it("shows a balance of exactly zero without a sign or a colour", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 0.3, date: "2026-03-05" });
    await insertEntry("e2", { category: "c-rent", amount: 0.1, date: "2026-03-06" });
    await insertEntry("e3", { category: "c-rent", amount: 0.2, date: "2026-03-07" });
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    const balance = screen.getByTestId("summary-Balance");
    expect(balance.textContent).toBe("€0.00");
    expect(balance.className).not.toMatch(/danger|success/);
  });
});

describe("Finances after a sync", () => {
  const syncStatus = createIdleSyncStatus();
  const placeholderRows = () => document.querySelectorAll("tr[data-loading-row]");
  const shownAmounts = () => bodyRows().map((row) => within(row).getAllByRole("cell")[4].textContent);

  async function renderFollowingSyncs() {
    render(
      <SyncStatusProvider store={syncStatus}>
        <ToastProvider>
          <Finances />
        </ToastProvider>
      </SyncStatusProvider>,
    );
    await screen.findByTestId("summary-Income");
  }

  it("keeps the month's rows shown while the reload reads, then shows the new ones in their place", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await renderFollowingSyncs();
    await waitFor(() => expect(shownAmounts()).toEqual(["+€10.00"]));
    await insertEntry("e2", { category: "c-rent", amount: 4, date: "2026-03-20" });

    const reads = holdReads(database, (query) => query.includes('from "gym_finances"'));
    reads.hold();
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
    await waitFor(() => expect(reads.reached()).toBe(true));
    // Whatever the store and the screen do before the read answers has happened by now.
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(placeholderRows()).toHaveLength(0);
    expect(shownAmounts()).toEqual(["+€10.00"]);

    reads.release();
    await waitFor(() => expect(shownAmounts()).toEqual(["-€4.00", "+€10.00"]));
    expect(placeholderRows()).toHaveLength(0);
  });

  it("draws placeholder rows for a month never read, and not the month left", async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await insertEntry("e2", { category: "c-membership", amount: 7, date: "2026-04-05" });
    await renderFollowingSyncs();
    await waitFor(() => expect(shownAmounts()).toEqual(["+€10.00"]));

    const reads = holdReads(database, (query) => query.includes('from "gym_finances"'));
    reads.hold();
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    await waitFor(() => expect(reads.reached()).toBe(true));
    await waitFor(() => expect(placeholderRows()).toHaveLength(5));

    reads.release();
    await waitFor(() => expect(shownAmounts()).toEqual(["+€7.00"]));
    expect(placeholderRows()).toHaveLength(0);
  });
});

describe("Finances export", () => {
  beforeEach(async () => {
    await insertEntry("e1", { category: "c-membership", amount: 10, date: "2026-03-05" });
    await insertEntry("e2", { category: "c-rent", amount: 5, date: "2026-03-06" });
  });

  async function exportNow(typeFilter?: string) {
    await renderScreen();
    await waitFor(() => expect(bodyRows()).toHaveLength(2));
    if (typeFilter) fireEvent.change(screen.getByLabelText("Type"), { target: { value: typeFilter } });
    fireEvent.click(screen.getByRole("button", { name: "Export CSV" }));
  }

  it("saves exactly the shown rows under the gym's month file name", async () => {
    hostDialog("/home/olga/finances.csv");
    await exportNow("expense");
    expect(await screen.findByText("File saved.")).toBeInTheDocument();
    expect(nativeCalls).toEqual(["plugin:dialog|save", "plugin:fs|write_text_file /home/olga/finances.csv"]);
    expect(saved.defaultPath).toBe(`gimnasio-pena-finances-2026-03-${localDateStamp()}.csv`);
    expect(String(saved.text).split("\r\n")).toEqual([
      "\uFEFFDate,Type,Category,Description,Member,Amount,Currency,Source",
      "2026-03-06,Expense,Rent,,,5,EUR,Manual",
      "",
    ]);
  });

  it("shows nothing when the save dialog is cancelled", async () => {
    hostDialog(null);
    await exportNow();
    await waitFor(() => expect(nativeCalls).toEqual(["plugin:dialog|save"]));
    await act(async () => {});
    expect(screen.queryByText("File saved.")).not.toBeInTheDocument();
    expect(screen.queryByText("We couldn't create the file. Try again.")).not.toBeInTheDocument();
  });

  it("logs a failed save and says so", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    hostDialog(new Error("portal gone"));
    await exportNow();
    expect(await screen.findByText("We couldn't create the file. Try again.")).toBeInTheDocument();
    expect(log).toHaveBeenCalledWith("[finances] export failed:", expect.any(Error));
  });
});
