import type { FinanceCategory } from "../finances/financeModel";

/** Categories a dues payment may be booked under: live income ones, in the store's order. */
export function duesPaymentCategories(categories: readonly FinanceCategory[]): FinanceCategory[] {
  return categories.filter((category) => category.type === "income" && !category.archived);
}
