/** A gym's income and expense entries for one UTC month, and all its finance categories. */
import { and, asc, desc, eq, gte, inArray, isNull, lte, sql } from "drizzle-orm";
import { createStore, useStore, type StoreApi } from "zustand";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { financeCategories, gymFinances, localDb, randomUuid } from "../../lib/db";
import { listReadStarts } from "../../lib/listReads";
import { registerUserMessages } from "../../errors/userMessages";
import { toUserMessage } from "../../errors/toUserMessage";
import { normalizeFinanceSource } from "../../sync/pull/financeSource";
import { markPendingSync } from "../../sync/push/pendingRows";
import { syncService } from "../../sync/engine/syncService";
import { isWithinUndoWindow, scheduleSyncAfterUndoWindow, type UndoHandle } from "../../sync/push/undoWindow";
import { isDuplicateCategoryName, resequenceOnMove } from "./financeCategories";
import {
  DuplicateFinanceCategoryNameError,
  type FinanceCategory,
  type FinanceCategoryType,
  type FinanceTransaction,
  type MoveDirection,
  type TransactionInput,
} from "./financeModel";
import { gymMonthStart, monthDateRange, monthStartOf, utcMonthKey } from "./financeMonths";

const LOG = "[financeStore]";
const TRANSACTION_NOT_FOUND = "Transaction not found";
const CATEGORY_NOT_FOUND = "Category not found";
const DEFAULT_NOT_RENAMABLE = "Default category cannot be renamed";

registerUserMessages([DEFAULT_NOT_RENAMABLE]);

export interface FinanceData {
  transactions: FinanceTransaction[];
  categories: FinanceCategory[];
  /** UTC midnight of the first day of the shown month. */
  currentMonth: Date;
  /** The gym and month ("gymId YYYY-MM") whose entries `transactions` holds, once a read of them answered; null before. */
  transactionsFor: string | null;
  /** A read of entries not held yet (another gym, another month) runs: a reload of the entries shown leaves this false. */
  loading: boolean;
  error: string | null;
}

export interface FinanceState extends FinanceData {
  setCurrentMonth(month: Date): void;
  /** Shows the month of the gym's today, unless a month was chosen since the last reset. */
  showGymMonth(timeZone: string | null | undefined): void;
  loadCategories(gymId: string): Promise<void>;
  loadTransactions(gymId: string, month: Date): Promise<void>;
  listClientTransactions(gymId: string, clientId: string, limit: number): Promise<FinanceTransaction[]>;
  recordTransaction(gymId: string, recordedBy: string, input: TransactionInput): Promise<void>;
  updateTransaction(id: string, patch: Partial<TransactionInput>): Promise<void>;
  deleteTransaction(id: string): Promise<UndoHandle>;
  createCategory(gymId: string, input: { name: string; type: FinanceCategoryType }): Promise<void>;
  renameCategory(id: string, name: string): Promise<void>;
  archiveCategory(id: string): Promise<void>;
  restoreCategory(id: string): Promise<void>;
  moveCategory(id: string, direction: MoveDirection): Promise<void>;
}

export interface FinanceStoreDeps {
  sync: { syncAfterWrite(): Promise<void> };
  /** Epoch milliseconds. */
  now?: () => number;
  scheduleAfterUndoWindow?: (callback: () => void) => unknown;
}

type CategoryRow = typeof financeCategories.$inferSelect;
type TransactionRow = typeof gymFinances.$inferSelect;

export function mapFinanceCategory(row: CategoryRow): FinanceCategory {
  return {
    id: row.id,
    gymId: row.gymId,
    name: row.name,
    type: row.type as FinanceCategoryType,
    isDefault: row.isDefault,
    sortOrder: row.sortOrder,
    archived: row.archived,
    createdAt: row.createdAt.toISOString(),
  };
}

export function mapFinanceTransaction(row: TransactionRow): FinanceTransaction {
  return {
    id: row.id,
    gymId: row.gymId,
    categoryId: row.categoryId,
    amount: Number(row.amount),
    currency: row.currency,
    description: row.description ?? null,
    clientId: row.clientId ?? null,
    recordedBy: row.recordedBy,
    transactionDate: row.transactionDate,
    source: normalizeFinanceSource(row.source),
    createdAt: row.createdAt.toISOString(),
  };
}

export function initialFinanceData(nowMs: number): FinanceData {
  return { transactions: [], categories: [], currentMonth: monthStartOf(new Date(nowMs)), transactionsFor: null, loading: false, error: null };
}

const PATCH_COLUMNS = ["categoryId", "amount", "currency", "description", "clientId", "transactionDate"] as const;

export interface FinanceStore extends StoreApi<FinanceState> {
  /** Back to the initial state; loads still running then leave the state alone. */
  reset(): void;
}

export function createFinanceStore(deps: FinanceStoreDeps): FinanceStore {
  const now = deps.now ?? (() => Date.now());
  const scheduleAfterUndoWindow = deps.scheduleAfterUndoWindow ?? scheduleSyncAfterUndoWindow;
  // Only the latest load of each kind answers, and none that began before a reset.
  let epoch = 0;
  let latestTransactions = 0;
  let latestCategories = 0;
  let monthChosen = false;

  const store = createStore<FinanceState>()((set, get) => {
    function syncInBackground(): void {
      deps.sync.syncAfterWrite().catch((error: unknown) => console.error(`${LOG} background sync failed:`, error));
    }

    // Screens re-load when the month changes; the same instant must keep the same Date.
    function sameMonthOrNew(month: Date): Date {
      const held = get().currentMonth;
      return held.getTime() === month.getTime() ? held : month;
    }

    async function readCategories(gymId: string): Promise<FinanceCategory[]> {
      const rows = await localDb
        .select()
        .from(financeCategories)
        .where(eq(financeCategories.gymId, gymId))
        .orderBy(asc(financeCategories.sortOrder), asc(financeCategories.name));
      return rows.map(mapFinanceCategory);
    }

    async function readCategory(id: string): Promise<FinanceCategory> {
      const row = await localDb.select().from(financeCategories).where(eq(financeCategories.id, id)).get();
      if (!row) throw new Error(CATEGORY_NOT_FOUND);
      return mapFinanceCategory(row);
    }

    async function readTransaction(id: string): Promise<TransactionRow> {
      const row = await localDb.select().from(gymFinances).where(eq(gymFinances.id, id)).get();
      if (!row) throw new Error(TRANSACTION_NOT_FOUND);
      return row;
    }

    async function writeCategory(category: FinanceCategory, values: Partial<CategoryRow>): Promise<void> {
      await localDb
        .update(financeCategories)
        .set({ ...values, pendingSync: true })
        .where(eq(financeCategories.id, category.id));
      await markPendingSync("finance_categories", category.id);
      syncInBackground();
      await get().loadCategories(category.gymId);
    }

    async function reloadMonth(gymId: string): Promise<void> {
      await get().loadTransactions(gymId, get().currentMonth);
    }

    async function setArchived(id: string, archived: boolean): Promise<void> {
      const category = await readCategory(id);
      await writeCategory(category, { archived });
    }

    return {
      ...initialFinanceData(now()),

      setCurrentMonth(month) {
        monthChosen = true;
        const next = sameMonthOrNew(monthStartOf(month));
        if (next !== get().currentMonth) set({ currentMonth: next });
      },

      showGymMonth(timeZone) {
        if (monthChosen) return;
        const next = sameMonthOrNew(gymMonthStart(timeZone, now()));
        if (next !== get().currentMonth) set({ currentMonth: next });
      },

      async loadCategories(gymId) {
        const started = epoch;
        const ticket = ++latestCategories;
        const categories = await readCategories(gymId);
        if (started === epoch && ticket === latestCategories) set({ categories });
      },

      async loadTransactions(gymId, month) {
        const start = monthStartOf(month);
        const { startIso, endIso } = monthDateRange(start);
        const started = epoch;
        const ticket = ++latestTransactions;
        const answers = () => started === epoch && ticket === latestTransactions;
        const list = `${gymId} ${utcMonthKey(start)}`;
        set(listReadStarts(get().transactionsFor, list));
        try {
          const rows = await localDb
            .select()
            .from(gymFinances)
            .where(
              and(
                eq(gymFinances.gymId, gymId),
                isNull(gymFinances.deletedAt),
                gte(gymFinances.transactionDate, startIso),
                lte(gymFinances.transactionDate, endIso),
              ),
            )
            .orderBy(desc(gymFinances.transactionDate), desc(gymFinances.createdAt));
          if (answers()) set({ transactions: rows.map(mapFinanceTransaction), transactionsFor: list, currentMonth: sameMonthOrNew(start), loading: false });
        } catch (error) {
          if (answers()) set({ error: toUserMessage(error), loading: false });
          throw error;
        }
      },

      async listClientTransactions(gymId, clientId, limit) {
        const rows = await localDb
          .select()
          .from(gymFinances)
          .where(and(eq(gymFinances.gymId, gymId), eq(gymFinances.clientId, clientId), isNull(gymFinances.deletedAt)))
          .orderBy(desc(gymFinances.transactionDate), desc(gymFinances.createdAt))
          .limit(limit);
        return rows.map(mapFinanceTransaction);
      },

      async recordTransaction(gymId, recordedBy, input) {
        const id = randomUuid();
        await localDb.insert(gymFinances).values({
          id,
          gymId,
          categoryId: input.categoryId,
          amount: input.amount,
          currency: input.currency,
          description: input.description ?? null,
          clientId: input.clientId ?? null,
          recordedBy,
          transactionDate: input.transactionDate,
          createdAt: new Date(now()),
          pendingSync: true,
        });
        await markPendingSync("gym_finances", id);
        syncInBackground();
        // The entry is saved; a failed refresh must not invite the user to record it twice.
        try {
          await reloadMonth(gymId);
        } catch (error) {
          console.error(`${LOG} transaction saved, but the refresh failed:`, error);
        }
      },

      async updateTransaction(id, patch) {
        const row = await readTransaction(id);
        const values: Partial<TransactionRow> = { pendingSync: true };
        for (const column of PATCH_COLUMNS) {
          if (patch[column] !== undefined) Object.assign(values, { [column]: patch[column] });
        }
        await localDb.update(gymFinances).set(values).where(eq(gymFinances.id, id));
        await markPendingSync("gym_finances", id);
        syncInBackground();
        await reloadMonth(row.gymId);
      },

      async deleteTransaction(id) {
        const row = await readTransaction(id);
        const wasPending = row.pendingSync;
        const deletedAtMs = now();
        await localDb
          .update(gymFinances)
          .set({ deletedAt: new Date(deletedAtMs), pendingSync: true })
          .where(eq(gymFinances.id, id));
        await markPendingSync("gym_finances", id);
        // The tombstone stays local until the undo window is over.
        scheduleAfterUndoWindow(syncInBackground);
        await reloadMonth(row.gymId);

        return {
          deletedAtMs,
          async undo() {
            const current = await localDb.select().from(gymFinances).where(eq(gymFinances.id, id)).get();
            if (!current || !isWithinUndoWindow(current.deletedAt, now())) return false;
            await localDb
              .update(gymFinances)
              .set({ deletedAt: null, pendingSync: wasPending })
              .where(eq(gymFinances.id, id));
            try {
              await reloadMonth(current.gymId);
            } catch (error) {
              console.error(`${LOG} reload after undo failed:`, error);
            }
            return true;
          },
        };
      },

      async createCategory(gymId, { name, type }) {
        const trimmed = name.trim();
        const existing = await readCategories(gymId);
        if (isDuplicateCategoryName(trimmed, existing)) throw new DuplicateFinanceCategoryNameError();
        const sortOrder = existing.length === 0 ? 1 : Math.max(...existing.map((c) => c.sortOrder)) + 1;
        const id = randomUuid();
        await localDb.insert(financeCategories).values({
          id,
          gymId,
          name: trimmed,
          type,
          sortOrder,
          isDefault: false,
          archived: false,
          createdAt: new Date(now()),
          pendingSync: true,
        });
        await markPendingSync("finance_categories", id);
        syncInBackground();
        await get().loadCategories(gymId);
      },

      async renameCategory(id, name) {
        const category = await readCategory(id);
        if (category.isDefault) throw new Error(DEFAULT_NOT_RENAMABLE);
        const trimmed = name.trim();
        if (isDuplicateCategoryName(trimmed, await readCategories(category.gymId), id)) {
          throw new DuplicateFinanceCategoryNameError();
        }
        await writeCategory(category, { name: trimmed });
      },

      archiveCategory: (id) => setArchived(id, true),
      restoreCategory: (id) => setArchived(id, false),

      async moveCategory(id, direction) {
        const category = await readCategory(id);
        const live = (await readCategories(category.gymId)).filter((c) => !c.archived);
        const changes = resequenceOnMove(live, id, direction);
        if (changes.length === 0) return;
        // One statement, so a failure leaves either every changed row or none.
        const order = sql.join(
          changes.map((change) => sql`WHEN ${change.id} THEN ${change.sortOrder}`),
          sql` `,
        );
        await localDb
          .update(financeCategories)
          .set({ sortOrder: sql`CASE ${financeCategories.id} ${order} END`, pendingSync: true })
          .where(
            inArray(
              financeCategories.id,
              changes.map((change) => change.id),
            ),
          );
        for (const change of changes) await markPendingSync("finance_categories", change.id);
        syncInBackground();
        await get().loadCategories(category.gymId);
      },
    };
  });

  return Object.assign(store, {
    reset() {
      epoch += 1;
      monthChosen = false;
      store.setState(initialFinanceData(now()));
    },
  });
}

export const financeStore: FinanceStore = createFinanceStore({ sync: syncService });

registerDomainStoreReset("financeStore", () => financeStore.reset());

export function useFinanceStore<T>(selector: (state: FinanceState) => T): T {
  return useStore(financeStore, selector);
}
