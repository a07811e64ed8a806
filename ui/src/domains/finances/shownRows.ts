/** The entries the table shows and exports, after the screen's filters. */
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction } from "./financeModel";

export type CategoryFilter = "all" | string;
export type TypeFilter = "all" | FinanceCategoryType;

/** A chosen category stays in force while it is live, or archived but used by the shown entries. */
export function effectiveCategoryFilter(
  filter: CategoryFilter,
  categories: readonly FinanceCategory[],
  entries: readonly FinanceTransaction[] = [],
): CategoryFilter {
  if (filter === "all") return "all";
  const category = categories.find((candidate) => candidate.id === filter);
  if (!category) return "all";
  return !category.archived || entries.some((entry) => entry.categoryId === filter) ? filter : "all";
}

export function shownRows(
  entries: readonly FinanceTransaction[],
  categories: readonly FinanceCategory[],
  categoryFilter: CategoryFilter,
  typeFilter: TypeFilter,
): FinanceTransaction[] {
  const byId = new Map(categories.map((category) => [category.id, category]));
  const categoryId = effectiveCategoryFilter(categoryFilter, categories, entries);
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
