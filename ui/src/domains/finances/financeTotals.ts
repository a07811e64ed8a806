import type { FinanceCategory, FinanceTransaction } from "./financeModel";
import { utcMonthKey } from "./financeMonths";

export interface FinanceTotals {
  totalIncome: number;
  totalExpense: number;
  balance: number;
  incomeByCategory: Record<string, number>;
  expenseByCategory: Record<string, number>;
}

export function transactionsOfMonth(transactions: readonly FinanceTransaction[], month: Date): FinanceTransaction[] {
  const key = utcMonthKey(month);
  return transactions.filter((transaction) => transaction.transactionDate.slice(0, 7) === key);
}

/**
 * Sums per category type; with a currency, only entries in that currency count, because amounts
 * in different currencies cannot be added. An entry without a known category counts nowhere.
 */
export function financeTotals(
  transactions: readonly FinanceTransaction[],
  categories: readonly FinanceCategory[],
  currency?: string,
): FinanceTotals {
  const typeOf = new Map(categories.map((category) => [category.id, category.type]));
  const totals: FinanceTotals = { totalIncome: 0, totalExpense: 0, balance: 0, incomeByCategory: {}, expenseByCategory: {} };
  for (const transaction of transactions) {
    if (currency !== undefined && transaction.currency !== currency) continue;
    const type = typeOf.get(transaction.categoryId);
    if (type === "income") {
      totals.totalIncome += transaction.amount;
      totals.incomeByCategory[transaction.categoryId] = (totals.incomeByCategory[transaction.categoryId] ?? 0) + transaction.amount;
    } else if (type === "expense") {
      totals.totalExpense += transaction.amount;
      totals.expenseByCategory[transaction.categoryId] = (totals.expenseByCategory[transaction.categoryId] ?? 0) + transaction.amount;
    }
  }
  totals.balance = totals.totalIncome - totals.totalExpense;
  return totals;
}
