/** A month's income, expense and balance, added as integer cents per currency. */
import { fromCents, toCents } from "../../lib/money/money";
import type { FinanceCategory, FinanceTransaction } from "./financeModel";
import { utcMonthKey } from "./financeMonths";

/** Totals of the entries in one other currency, which the main totals leave out. */
export interface CurrencyTotals {
  currency: string;
  totalIncome: number;
  totalExpense: number;
}

export interface FinanceTotals {
  totalIncome: number;
  totalExpense: number;
  balance: number;
  incomeByCategory: Record<string, number>;
  expenseByCategory: Record<string, number>;
  /** Entries in currencies other than the one asked for, by currency code in text order. */
  otherCurrencies: CurrencyTotals[];
}

export function transactionsOfMonth(transactions: readonly FinanceTransaction[], month: Date): FinanceTransaction[] {
  const key = utcMonthKey(month);
  return transactions.filter((transaction) => transaction.transactionDate.slice(0, 7) === key);
}

interface CentsTally {
  income: number;
  expense: number;
}

function centsRecord(record: Map<string, number>): Record<string, number> {
  return Object.fromEntries([...record].map(([id, cents]) => [id, fromCents(cents)]));
}

/**
 * Sums per category type; with a currency, only entries in that currency count, because amounts
 * in different currencies cannot be added; the others are totalled per currency beside them.
 * An entry without a known category counts nowhere.
 */
export function financeTotals(
  transactions: readonly FinanceTransaction[],
  categories: readonly FinanceCategory[],
  currency?: string,
): FinanceTotals {
  const typeOf = new Map(categories.map((category) => [category.id, category.type]));
  const main: CentsTally = { income: 0, expense: 0 };
  const incomeByCategory = new Map<string, number>();
  const expenseByCategory = new Map<string, number>();
  const others = new Map<string, CentsTally>();
  for (const transaction of transactions) {
    const type = typeOf.get(transaction.categoryId);
    if (type !== "income" && type !== "expense") continue;
    const cents = toCents(transaction.amount);
    if (!Number.isFinite(cents)) continue;
    if (currency !== undefined && transaction.currency !== currency) {
      const tally = others.get(transaction.currency) ?? { income: 0, expense: 0 };
      tally[type] += cents;
      others.set(transaction.currency, tally);
      continue;
    }
    main[type] += cents;
    const byCategory = type === "income" ? incomeByCategory : expenseByCategory;
    byCategory.set(transaction.categoryId, (byCategory.get(transaction.categoryId) ?? 0) + cents);
  }
  return {
    totalIncome: fromCents(main.income),
    totalExpense: fromCents(main.expense),
    balance: fromCents(main.income - main.expense),
    incomeByCategory: centsRecord(incomeByCategory),
    expenseByCategory: centsRecord(expenseByCategory),
    otherCurrencies: [...others]
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
      .map(([code, tally]) => ({ currency: code, totalIncome: fromCents(tally.income), totalExpense: fromCents(tally.expense) })),
  };
}
