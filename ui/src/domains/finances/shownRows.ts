/** The entries the table shows and exports, after the screen's filters. */
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction } from "./financeModel";

export type CategoryFilter = "all" | string;
export type TypeFilter = "all" | FinanceCategoryType;

/** A filter on a category that is no longer live reads as all categories. */
export function effectiveCategoryFilter(filter: CategoryFilter, categories: readonly FinanceCategory[]): CategoryFilter {
  if (filter === "all") return "all";
  return categories.some((category) => category.id === filter && !category.archived) ? filter : "all";
}

export function shownRows(
  entries: readonly FinanceTransaction[],
  categories: readonly FinanceCategory[],
  categoryFilter: CategoryFilter,
  typeFilter: TypeFilter,
): FinanceTransaction[] {
  const byId = new Map(categories.map((category) => [category.id, category]));
  const categoryId = effectiveCategoryFilter(categoryFilter, categories);
  return entries.filter((entry) => {
    if (categoryId !== "all" && entry.categoryId !== categoryId) return false;
    if (typeFilter !== "all" && byId.get(entry.categoryId)?.type !== typeFilter) return false;
    return true;
  });
}

export interface MemberProfile {
  id: string;
  fullName?: string;
  email: string;
}

export function memberNames(profiles: readonly MemberProfile[]): Map<string, string> {
  return new Map(profiles.map((profile) => [profile.id, profile.fullName || profile.email]));
}
