import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { FinanceCategory, FinanceTransaction } from "./financeModel";
import { monthStartUtc } from "./financeMonths";
import { useFinanceTracker, type FinanceTrackerOptions } from "./useFinanceTracker";

const categories: FinanceCategory[] = [
  { id: "in", gymId: "g", name: "membership", type: "income", isDefault: true, sortOrder: 1, archived: false, createdAt: "" },
  { id: "in2", gymId: "g", name: "Merch", type: "income", isDefault: false, sortOrder: 2, archived: true, createdAt: "" },
  { id: "out", gymId: "g", name: "rent", type: "expense", isDefault: true, sortOrder: 3, archived: false, createdAt: "" },
];

let serial = 0;
function entry(categoryId: string, amount: number, transactionDate: string, currency = "EUR"): FinanceTransaction {
  serial += 1;
  return {
    id: `t${serial}`,
    gymId: "g",
    categoryId,
    amount,
    currency,
    description: null,
    clientId: null,
    recordedBy: "me",
    transactionDate,
    source: "manual",
    createdAt: "",
  };
}

const transactions = [
  entry("in", 100.1, "2026-01-31"),
  entry("in", 0.2, "2026-01-01"),
  entry("in2", 50, "2026-01-10"),
  entry("out", 300, "2026-01-15"),
  entry("in", 100, "2026-01-20", "USD"),
  entry("gone", 999, "2026-01-20"),
  entry("in", 1000, "2026-02-01"),
  entry("out", 1000, "2025-12-31"),
];

function track(overrides: Partial<FinanceTrackerOptions> = {}) {
  const options: FinanceTrackerOptions = {
    transactions,
    categories,
    currentMonth: monthStartUtc(2026, 0),
    currency: "EUR",
    onRecord: vi.fn(async () => {}),
    onUpdate: vi.fn(async () => {}),
    onDelete: vi.fn(async () => ({ deletedAtMs: 1, undo: async () => true })),
    ...overrides,
  };
  return { options, ...renderHook(() => useFinanceTracker(options)) };
}

describe("useFinanceTracker totals", () => {
  it("keeps the month's entries and sums them per type in the gym's currency, exactly to the cent", () => {
    const { result } = track();
    expect(result.current.filteredTransactions.map((t) => t.transactionDate)).toEqual([
      "2026-01-31",
      "2026-01-01",
      "2026-01-10",
      "2026-01-15",
      "2026-01-20",
      "2026-01-20",
    ]);
    expect(result.current).toMatchObject({
      totalIncome: 150.3,
      totalExpense: 300,
      balance: -149.7,
      incomeByCategory: { in: 100.3, in2: 50 },
      expenseByCategory: { out: 300 },
      otherCurrencies: [{ currency: "USD", totalIncome: 100, totalExpense: 0 }],
    });
  });

  it("balances 0.3 of income against 0.1 + 0.2 of expenses at exactly zero", () => {
    const { result } = track({ transactions: [entry("in", 0.3, "2026-01-02"), entry("out", 0.1, "2026-01-03"), entry("out", 0.2, "2026-01-04")] });
    expect(Object.is(result.current.balance, 0)).toBe(true);
    expect(result.current.otherCurrencies).toEqual([]);
  });

  it("counts every currency when none is given", () => {
    const { result } = track({ currency: undefined });
    expect(result.current.totalIncome).toBe(100.1 + 0.2 + 50 + 100);
  });

  it("reads the month in UTC from the first ten characters of the date", () => {
    const { result } = track({ transactions: [entry("in", 5, "2026-03-01T00:00:00+05:00")], currentMonth: monthStartUtc(2026, 2) });
    expect(result.current.totalIncome).toBe(5);
  });
});

describe("useFinanceTracker actions", () => {
  it("marks saving while a call runs and passes the result through", async () => {
    let finish!: () => void;
    const onRecord = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { result } = track({ onRecord });
    let done!: Promise<void>;
    act(() => {
      done = result.current.record({ categoryId: "in", amount: 1, currency: "EUR", description: null, clientId: null, transactionDate: "2026-01-02" });
    });
    expect(result.current.saving).toBe(true);
    await act(async () => {
      finish();
      await done;
    });
    expect(result.current).toMatchObject({ saving: false, error: null });
    const handle = await act(() => result.current.remove("t1"));
    expect(handle.deletedAtMs).toBe(1);
  });

  it.each([
    ["an error", new Error("Transaction not found"), "Transaction not found"],
    ["not an error object", "nope", "Unknown error"],
  ])("keeps the message of a failure that is %s and rethrows it", async (_case, failure, message) => {
    const { result } = track({ onUpdate: vi.fn(async () => Promise.reject(failure)) });
    await act(async () => {
      await expect(result.current.update("t1", { amount: 2 })).rejects.toBe(failure);
    });
    expect(result.current).toMatchObject({ saving: false, error: message });
  });

  it("clears the previous error when the next call starts", async () => {
    const onDelete = vi.fn().mockRejectedValueOnce(new Error("first")).mockResolvedValue({ deletedAtMs: 2, undo: async () => true });
    const { result } = track({ onDelete });
    await act(async () => {
      await result.current.remove("t1").catch(() => {});
    });
    expect(result.current.error).toBe("first");
    await act(async () => {
      await result.current.remove("t1");
    });
    expect(result.current.error).toBeNull();
  });
});
