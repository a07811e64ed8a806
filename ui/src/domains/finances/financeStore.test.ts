import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { resetDomainStores } from "../../session/resetDomainStores";
import { getDatabase, initializeDatabase } from "../../lib/db";
import type { InvokeTransport } from "../../native/invoke";
import { toUserMessage } from "../../errors/toUserMessage";
import { UNDO_WINDOW_MS } from "../../sync/push/undoWindow";
import { DuplicateFinanceCategoryNameError, type TransactionInput } from "./financeModel";
import { monthStartUtc } from "./financeMonths";
import { createFinanceStore, financeStore } from "./financeStore";

const database = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const OTHER_GYM = "gym-2";
const ME = "profile-me";
const START = Date.parse("2026-01-15T12:00:00Z");

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async <T = Record<string, unknown>>(query: string, values: unknown[] = []) =>
  (await getDatabase()).select<T>(query, values);

let clock = START;
let scheduled: (() => void)[] = [];

beforeEach(async () => {
  clock = START;
  scheduled = [];
  vi.spyOn(console, "error").mockImplementation(() => {});
  await sql("DELETE FROM gym_finances");
  await sql("DELETE FROM finance_categories");
  await sql("DELETE FROM sync_dead_letters");
});

afterEach(() => {
  vi.restoreAllMocks();
  database.route((driver) => driver);
});

function setup() {
  const sync = { syncAfterWrite: vi.fn(async () => {}) };
  const store = createFinanceStore({
    sync,
    now: () => clock,
    scheduleAfterUndoWindow: (callback) => scheduled.push(callback),
  });
  return { store, sync };
}

/** Lets one kind of SQL command fail, as a broken database would. */
function failing(command: "select" | "execute", when: (query: string) => boolean = () => true) {
  database.route(
    (driver): InvokeTransport => ({
      invoke: async (name, args) => {
        if (name === `plugin:sql|${command}` && when(String(args.query))) throw new Error("disk I/O error");
        return driver.invoke(name, args);
      },
    }),
  );
}

const seconds = (iso: string) => Math.floor(Date.parse(iso) / 1000);

async function insertCategory(
  id: string,
  values: { name?: string; type?: string; sortOrder?: number; isDefault?: boolean; archived?: boolean; gymId?: string } = {},
) {
  await sql(
    "INSERT INTO finance_categories (id, gym_id, name, type, is_default, sort_order, archived, created_at, pending_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
    [
      id,
      values.gymId ?? GYM,
      values.name ?? id,
      values.type ?? "income",
      values.isDefault ? 1 : 0,
      values.sortOrder ?? 0,
      values.archived ? 1 : 0,
      seconds("2025-06-01T00:00:00Z"),
    ],
  );
}

async function insertEntry(
  id: string,
  date: string,
  values: { gymId?: string; clientId?: string | null; deletedAt?: number | null; pending?: 0 | 1; source?: string; createdAt?: string } = {},
) {
  await sql(
    "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, description, client_id, recorded_by, transaction_date, source, created_at, pending_sync, deleted_at) " +
      "VALUES (?, ?, 'cat-in', 10, 'EUR', NULL, ?, 'someone', ?, ?, ?, ?, ?)",
    [
      id,
      values.gymId ?? GYM,
      values.clientId ?? null,
      date,
      values.source ?? "manual",
      seconds(values.createdAt ?? "2026-01-01T00:00:00Z"),
      values.pending ?? 0,
      values.deletedAt ?? null,
    ],
  );
}

const entry = async (id: string) => (await rows("SELECT * FROM gym_finances WHERE id = ?", [id]))[0];
const category = async (id: string) => (await rows("SELECT * FROM finance_categories WHERE id = ?", [id]))[0];
const ids = (list: { id: string }[]) => list.map((item) => item.id);

const JANUARY = monthStartUtc(2026, 0);
const INPUT: TransactionInput = {
  categoryId: "cat-in",
  amount: 1250.5,
  currency: "EUR",
  description: null,
  clientId: null,
  transactionDate: "2026-01-20",
};

describe("current month", () => {
  it("is the month of the gym's today until a month is chosen, and again after a reset", () => {
    clock = Date.parse("2026-04-01T00:30:00Z");
    const { store } = setup();
    store.getState().showGymMonth("America/Argentina/Buenos_Aires");
    expect(store.getState().currentMonth.toISOString()).toBe("2026-03-01T00:00:00.000Z");
    store.getState().setCurrentMonth(new Date("2026-01-01T00:00:00Z"));
    store.getState().showGymMonth("America/Argentina/Buenos_Aires");
    expect(store.getState().currentMonth.toISOString()).toBe("2026-01-01T00:00:00.000Z");
    store.reset();
    store.getState().showGymMonth("America/Argentina/Buenos_Aires");
    expect(store.getState().currentMonth.toISOString()).toBe("2026-03-01T00:00:00.000Z");
  });
});

describe("loadTransactions", () => {
  beforeEach(async () => {
    await insertEntry("dec-31", "2025-12-31");
    await insertEntry("jan-01", "2026-01-01");
    await insertEntry("jan-15-old", "2026-01-15", { createdAt: "2026-01-15T08:00:00Z" });
    await insertEntry("jan-15-new", "2026-01-15", { createdAt: "2026-01-15T09:00:00Z" });
    await insertEntry("jan-31", "2026-01-31");
    await insertEntry("feb-01", "2026-02-01");
    await insertEntry("jan-deleted", "2026-01-10", { deletedAt: seconds("2026-01-11T00:00:00Z") });
    await insertEntry("jan-other-gym", "2026-01-10", { gymId: OTHER_GYM });
  });

  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each(["UTC", "America/Los_Angeles", "Pacific/Kiritimati"])(
    "holds the UTC month's live entries of the gym, newest day first, in zone %s",
    async (tz) => {
      process.env.TZ = tz;
      const { store } = setup();
      await store.getState().loadTransactions(GYM, new Date("2026-01-31T23:30:00Z"));
      const state = store.getState();
      expect(ids(state.transactions)).toEqual(["jan-31", "jan-15-new", "jan-15-old", "jan-01"]);
      expect(state.currentMonth.toISOString()).toBe("2026-01-01T00:00:00.000Z");
      expect(state).toMatchObject({ loading: false, error: null });
    },
  );

  it("maps the stored row", async () => {
    await sql("UPDATE gym_finances SET source = 'bogus', description = 'Pass', client_id = 'm1' WHERE id = 'jan-01'");
    await sql("UPDATE gym_finances SET source = 'dues' WHERE id = 'jan-31'");
    const { store } = setup();
    await store.getState().loadTransactions(GYM, JANUARY);
    const byId = Object.fromEntries(store.getState().transactions.map((t) => [t.id, t]));
    expect(byId["jan-01"]).toEqual({
      id: "jan-01",
      gymId: GYM,
      categoryId: "cat-in",
      amount: 10,
      currency: "EUR",
      description: "Pass",
      clientId: "m1",
      recordedBy: "someone",
      transactionDate: "2026-01-01",
      source: "manual",
      createdAt: "2026-01-01T00:00:00.000Z",
    });
    expect(byId["jan-31"].source).toBe("dues");
  });

  it("keeps the Date it holds when the month is the same instant", async () => {
    const { store } = setup();
    const held = store.getState().currentMonth;
    await store.getState().loadTransactions(GYM, new Date("2026-01-20T10:00:00Z"));
    expect(store.getState().currentMonth).toBe(held);
    store.getState().setCurrentMonth(new Date("2026-01-03T00:00:00Z"));
    expect(store.getState().currentMonth).toBe(held);
    store.getState().setCurrentMonth(new Date("2026-02-03T00:00:00Z"));
    expect(store.getState().currentMonth.toISOString()).toBe("2026-02-01T00:00:00.000Z");
  });

  it("sets the user message of a failed read and rethrows it", async () => {
    const { store } = setup();
    failing("select");
    await expect(store.getState().loadTransactions(GYM, JANUARY)).rejects.toThrow();
    const state = store.getState();
    expect(state.loading).toBe(false);
    expect(state.error).toEqual(expect.any(String));
    expect(state.error).not.toMatch(/disk/);
  });
});

describe("loads in flight", () => {
  /** Holds every read of `gymId`'s rows until the returned gate opens. */
  function holdReadsOf(gymId: string) {
    let open!: () => void;
    const gate = new Promise<void>((resolve) => (open = resolve));
    database.route(
      (driver): InvokeTransport => ({
        invoke: async (name, args) => {
          if (name === "plugin:sql|select" && JSON.stringify(args.values ?? []).includes(gymId)) await gate;
          return driver.invoke(name, args);
        },
      }),
    );
    return open;
  }

  beforeEach(async () => {
    await insertCategory("cat-1", { gymId: GYM });
    await insertCategory("cat-2", { gymId: OTHER_GYM });
    await insertEntry("first-gym", "2026-01-10");
    await insertEntry("second-gym", "2026-01-11", { gymId: OTHER_GYM });
  });

  it("shows the gym switched to, even when the previous gym's loads finish last", async () => {
    const { store } = setup();
    const release = holdReadsOf(GYM);
    const earlier = Promise.all([store.getState().loadTransactions(GYM, JANUARY), store.getState().loadCategories(GYM)]);
    await Promise.all([store.getState().loadTransactions(OTHER_GYM, JANUARY), store.getState().loadCategories(OTHER_GYM)]);
    release();
    await earlier;
    expect(ids(store.getState().transactions)).toEqual(["second-gym"]);
    expect(ids(store.getState().categories)).toEqual(["cat-2"]);
    expect(store.getState().loading).toBe(false);
  });

  it("discards loads that began before a reset", async () => {
    const { store } = setup();
    const release = holdReadsOf(GYM);
    const earlier = Promise.all([store.getState().loadTransactions(GYM, JANUARY), store.getState().loadCategories(GYM)]);
    store.reset();
    release();
    await earlier;
    expect(store.getState()).toMatchObject({ transactions: [], categories: [] });
  });
});

describe("listClientTransactions", () => {
  it("gives the member's live entries in the gym, newest day then newest creation first, at most the limit", async () => {
    await insertEntry("a", "2026-01-05", { clientId: "m1" });
    await insertEntry("b", "2026-03-01", { clientId: "m1", createdAt: "2026-03-01T08:00:00Z" });
    await insertEntry("c", "2026-03-01", { clientId: "m1", createdAt: "2026-03-01T09:00:00Z" });
    await insertEntry("d", "2026-02-01", { clientId: "m1" });
    await insertEntry("gone", "2026-04-01", { clientId: "m1", deletedAt: seconds("2026-04-02T00:00:00Z") });
    await insertEntry("other-member", "2026-04-01", { clientId: "m2" });
    await insertEntry("other-gym", "2026-04-01", { clientId: "m1", gymId: OTHER_GYM });
    const { store } = setup();
    expect(ids(await store.getState().listClientTransactions(GYM, "m1", 3))).toEqual(["c", "b", "d"]);
  });
});

describe("recordTransaction", () => {
  it("stores a pending manual entry, syncs in the background and reloads the shown month", async () => {
    await insertEntry("jan-01", "2026-01-01");
    const { store, sync } = setup();
    await store.getState().loadTransactions(GYM, JANUARY);
    await store.getState().recordTransaction(GYM, ME, { ...INPUT, description: "Day pass", clientId: "m1" });
    const [stored] = await rows("SELECT * FROM gym_finances WHERE id != 'jan-01'");
    expect(stored).toMatchObject({
      gym_id: GYM,
      category_id: "cat-in",
      amount: 1250.5,
      currency: "EUR",
      description: "Day pass",
      client_id: "m1",
      recorded_by: ME,
      transaction_date: "2026-01-20",
      source: "manual",
      pending_sync: 1,
      deleted_at: null,
      created_at: Math.floor(START / 1000),
    });
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
    expect(ids(store.getState().transactions)).toEqual([stored.id, "jan-01"]);
  });

  it("reloads the shown month, not the entry's month", async () => {
    const { store } = setup();
    await store.getState().loadTransactions(GYM, JANUARY);
    await store.getState().recordTransaction(GYM, ME, { ...INPUT, transactionDate: "2026-02-03" });
    expect(store.getState().transactions).toEqual([]);
    expect(store.getState().currentMonth.toISOString()).toBe("2026-01-01T00:00:00.000Z");
    expect(await rows("SELECT id FROM gym_finances WHERE transaction_date = '2026-02-03'")).toHaveLength(1);
  });

  it("succeeds when only the refresh after the write fails, and when the background sync fails", async () => {
    const { store, sync } = setup();
    sync.syncAfterWrite.mockRejectedValueOnce(new Error("offline"));
    failing("select");
    await expect(store.getState().recordTransaction(GYM, ME, INPUT)).resolves.toBeUndefined();
    database.route((driver) => driver);
    expect(await rows("SELECT id FROM gym_finances")).toHaveLength(1);
    await vi.waitFor(() =>
      expect(console.error).toHaveBeenCalledWith("[financeStore] background sync failed:", expect.any(Error)),
    );
    expect(console.error).toHaveBeenCalledWith("[financeStore] transaction saved, but the refresh failed:", expect.any(Error));
  });

  it("propagates a failed insert and starts no sync", async () => {
    const { store, sync } = setup();
    failing("execute", (query) => query.startsWith("insert"));
    await expect(store.getState().recordTransaction(GYM, ME, INPUT)).rejects.toThrow();
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });
});

describe("updateTransaction", () => {
  it("writes only the given keys, keeps the source and marks the entry pending", async () => {
    await insertEntry("e1", "2026-01-05", { source: "dues", clientId: "m1" });
    await sql("UPDATE gym_finances SET description = 'old' WHERE id = 'e1'");
    const { store, sync } = setup();
    await store.getState().loadTransactions(GYM, JANUARY);
    await store.getState().updateTransaction("e1", { amount: 99.9, description: null });
    expect(await entry("e1")).toMatchObject({
      amount: 99.9,
      description: null,
      client_id: "m1",
      currency: "EUR",
      transaction_date: "2026-01-05",
      source: "dues",
      pending_sync: 1,
    });
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
    expect(store.getState().transactions[0]).toMatchObject({ id: "e1", amount: 99.9, source: "dues" });
  });

  it("fails with Transaction not found for a missing entry", async () => {
    const { store } = setup();
    await expect(store.getState().updateTransaction("nope", { amount: 1 })).rejects.toThrow("Transaction not found");
  });
});

describe("deleteTransaction and its undo", () => {
  it.each([0, 1] as const)("tombstones the entry and undo within the window restores it with pending %s", async (pending) => {
    await insertEntry("e1", "2026-01-05", { pending });
    const { store, sync } = setup();
    await store.getState().loadTransactions(GYM, JANUARY);

    const handle = await store.getState().deleteTransaction("e1");
    expect(handle.deletedAtMs).toBe(START);
    expect(await entry("e1")).toMatchObject({ deleted_at: Math.floor(START / 1000), pending_sync: 1 });
    expect(store.getState().transactions).toEqual([]);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();

    clock = START + UNDO_WINDOW_MS - 1500;
    await expect(handle.undo()).resolves.toBe(true);
    expect(await entry("e1")).toMatchObject({ deleted_at: null, pending_sync: pending });
    expect(ids(store.getState().transactions)).toEqual(["e1"]);
    await expect(handle.undo()).resolves.toBe(false);
  });

  it("syncs only once the undo window is over", async () => {
    await insertEntry("e1", "2026-01-05");
    const { store, sync } = setup();
    await store.getState().deleteTransaction("e1");
    expect(scheduled).toHaveLength(1);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
    scheduled[0]();
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it("cannot undo after the window, nor once the row is gone", async () => {
    await insertEntry("e1", "2026-01-05");
    await insertEntry("e2", "2026-01-06");
    const { store } = setup();
    const late = await store.getState().deleteTransaction("e1");
    const gone = await store.getState().deleteTransaction("e2");
    await sql("DELETE FROM gym_finances WHERE id = 'e2'");
    await expect(gone.undo()).resolves.toBe(false);
    clock = START + UNDO_WINDOW_MS + 1000;
    await expect(late.undo()).resolves.toBe(false);
    expect((await entry("e1")).deleted_at).toBe(Math.floor(START / 1000));
  });

  it("undo succeeds when only the reload after it fails", async () => {
    await insertEntry("e1", "2026-01-05");
    const { store } = setup();
    const handle = await store.getState().deleteTransaction("e1");
    failing("select", (query) => query.includes("deleted_at") && query.includes("transaction_date\" >="));
    await expect(handle.undo()).resolves.toBe(true);
    database.route((driver) => driver);
    expect((await entry("e1")).deleted_at).toBeNull();
    expect(console.error).toHaveBeenCalledWith("[financeStore] reload after undo failed:", expect.any(Error));
  });

  it("fails with Transaction not found for a missing entry", async () => {
    const { store } = setup();
    await expect(store.getState().deleteTransaction("nope")).rejects.toThrow("Transaction not found");
  });
});

describe("categories", () => {
  it("loads every category of the gym, archived included, by sort order then name", async () => {
    await insertCategory("c-rent", { name: "rent", type: "expense", sortOrder: 2, isDefault: true });
    await insertCategory("c-b", { name: "Bottles", sortOrder: 1, archived: true });
    await insertCategory("c-a", { name: "Apparel", sortOrder: 1 });
    await insertCategory("c-other", { gymId: OTHER_GYM, sortOrder: 0 });
    const { store } = setup();
    await store.getState().loadCategories(GYM);
    expect(ids(store.getState().categories)).toEqual(["c-a", "c-b", "c-rent"]);
    expect(store.getState().categories[2]).toEqual({
      id: "c-rent",
      gymId: GYM,
      name: "rent",
      type: "expense",
      isDefault: true,
      sortOrder: 2,
      archived: false,
      createdAt: "2025-06-01T00:00:00.000Z",
    });
  });

  it("numbers a gym's first custom category 1, the next after the highest number, archived included", async () => {
    const { store, sync } = setup();
    await store.getState().createCategory(GYM, { name: "  Merch  ", type: "income" });
    expect(store.getState().categories).toEqual([
      expect.objectContaining({ name: "Merch", type: "income", sortOrder: 1, isDefault: false, archived: false }),
    ]);
    await insertCategory("c-archived", { name: "Old", sortOrder: 7, archived: true });
    await store.getState().createCategory(GYM, { name: "Lockers", type: "expense" });
    const lockers = (await rows("SELECT * FROM finance_categories WHERE name = 'Lockers'"))[0];
    expect(lockers).toMatchObject({ sort_order: 8, type: "expense", is_default: 0, archived: 0, pending_sync: 1 });
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(2);
  });

  it("refuses a name already used in the gym, archived and differently spaced or cased, and writes nothing", async () => {
    await insertCategory("c-rent", { name: "rent ", archived: true, type: "expense" });
    await insertCategory("c-merch", { name: "Merch", gymId: OTHER_GYM });
    const { store, sync } = setup();
    await expect(store.getState().createCategory(GYM, { name: "Rent", type: "expense" })).rejects.toBeInstanceOf(
      DuplicateFinanceCategoryNameError,
    );
    await store.getState().createCategory(GYM, { name: "Merch", type: "income" });
    expect(await rows("SELECT name FROM finance_categories WHERE gym_id = ? ORDER BY name", [GYM])).toEqual([
      { name: "Merch" },
      { name: "rent " },
    ]);
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  describe("renameCategory", () => {
    beforeEach(async () => {
      await insertCategory("c-merch", { name: "Merch", sortOrder: 1 });
      await insertCategory("c-locker", { name: "Lockers", sortOrder: 2, archived: true });
      await insertCategory("c-rent", { name: "rent", isDefault: true, type: "expense", sortOrder: 3 });
    });

    it("renames a custom category, also to its own name in other letter case", async () => {
      const { store } = setup();
      await store.getState().renameCategory("c-merch", "  MERCH  ");
      expect(await category("c-merch")).toMatchObject({ name: "MERCH", pending_sync: 1 });
      expect(store.getState().categories.map((c) => c.name)).toContain("MERCH");
    });

    it.each([
      [new DuplicateFinanceCategoryNameError(), "That name is already used."],
      [new Error("Default category cannot be renamed"), "Default category cannot be renamed"],
    ])("shows %s to the user as %j", (error, text) => {
      expect(toUserMessage(error)).toBe(text);
    });

    it.each([
      ["a name another category uses, archived ones included", "c-merch", "lockers", DuplicateFinanceCategoryNameError],
      ["a default category", "c-rent", "Rent money", "Default category cannot be renamed"],
      ["a missing category", "nope", "x", "Category not found"],
    ])("refuses %s and writes nothing", async (_case, id, name, failure) => {
      const { store, sync } = setup();
      const error = await store.getState().renameCategory(id, name).catch((e: unknown) => e);
      if (typeof failure === "string") expect(error).toEqual(new Error(failure));
      else expect(error).toBeInstanceOf(failure);
      expect(await rows("SELECT id FROM finance_categories WHERE pending_sync = 1")).toEqual([]);
      expect(sync.syncAfterWrite).not.toHaveBeenCalled();
    });
  });

  it("archives and restores any category, defaults included, keeping its place", async () => {
    await insertCategory("c-rent", { name: "rent", isDefault: true, type: "expense", sortOrder: 4 });
    const { store } = setup();
    await store.getState().archiveCategory("c-rent");
    expect(await category("c-rent")).toMatchObject({ archived: 1, sort_order: 4, pending_sync: 1 });
    expect(store.getState().categories[0].archived).toBe(true);
    await store.getState().restoreCategory("c-rent");
    expect(await category("c-rent")).toMatchObject({ archived: 0, sort_order: 4 });
    expect(store.getState().categories[0].archived).toBe(false);
    await expect(store.getState().archiveCategory("nope")).rejects.toThrow("Category not found");
  });

  describe("moveCategory", () => {
    beforeEach(async () => {
      await insertCategory("c1", { sortOrder: 1 });
      await insertCategory("c2a", { sortOrder: 2 });
      await insertCategory("c-archived", { sortOrder: 3, archived: true });
      await insertCategory("c2b", { sortOrder: 2 });
      await insertCategory("c5", { sortOrder: 5 });
    });

    const orders = async () =>
      Object.fromEntries(
        (await rows<{ id: string; sort_order: number; pending_sync: number }>("SELECT id, sort_order, pending_sync FROM finance_categories")).map(
          (r) => [r.id, [r.sort_order, r.pending_sync]],
        ),
      );

    it("swaps with the live neighbour and makes a gapped list dense, marking only the changed rows", async () => {
      const { store, sync } = setup();
      await store.getState().moveCategory("c1", "down");
      expect(await orders()).toEqual({
        c2a: [1, 1],
        c1: [2, 1],
        c2b: [3, 1],
        c5: [4, 1],
        "c-archived": [3, 0],
      });
      expect(ids(store.getState().categories.filter((c) => !c.archived))).toEqual(["c2a", "c1", "c2b", "c5"]);
      expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);

      await store.getState().moveCategory("c5", "up");
      expect((await orders()).c5[0]).toBe(3);
      expect((await orders()).c2b[0]).toBe(4);
    });

    it.each([
      ["the first live category up", "c1", "up"],
      ["the last live category down", "c5", "down"],
      ["an archived category", "c-archived", "up"],
    ] as const)("moving %s writes nothing", async (_case, id, direction) => {
      const { store, sync } = setup();
      const before = await orders();
      await store.getState().moveCategory(id, direction);
      expect(await orders()).toEqual(before);
      expect(sync.syncAfterWrite).not.toHaveBeenCalled();
      expect(store.getState().categories).toEqual([]);
    });

    it("fails with Category not found for a missing category", async () => {
      const { store } = setup();
      await expect(store.getState().moveCategory("nope", "up")).rejects.toThrow("Category not found");
    });
  });
});

describe("reset", () => {
  it("puts the shared store back to its initial state with the month recomputed from the clock", () => {
    financeStore.setState({ transactions: [{ id: "x" } as never], currentMonth: monthStartUtc(2020, 0), error: "boom" });
    resetDomainStores();
    const state = financeStore.getState();
    const now = new Date();
    expect(state).toMatchObject({ transactions: [], categories: [], loading: false, error: null });
    expect(state.currentMonth.getTime()).toBe(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1));
  });
});
