import type { FinanceCategory, MoveDirection } from "./financeModel";

/** The fixed names of the categories the server creates for every gym; shown translated. */
export const DEFAULT_FINANCE_CATEGORY_NAMES = [
  "membership",
  "personal_training",
  "extra_class",
  "services",
  "other_income",
  "rent",
  "salary",
  "utilities",
  "equipment",
  "other",
] as const;

type Translate = (key: string) => string;

/** Longest category name, so names stay readable in selects, tables and exports. */
export const MAX_CATEGORY_NAME_LENGTH = 60;

/** The text key of what is wrong with a typed category name, or null when it can be saved. */
export function categoryNameProblem(name: string): "finances.category.nameRequired" | "finances.category.nameTooLong" | null {
  const trimmed = name.trim();
  if (trimmed === "") return "finances.category.nameRequired";
  return [...trimmed].length > MAX_CATEGORY_NAME_LENGTH ? "finances.category.nameTooLong" : null;
}

const comparable = (name: string) => name.trim().toLowerCase();

export function isDuplicateCategoryName(
  name: string,
  categories: readonly Pick<FinanceCategory, "id" | "name">[],
  exceptId?: string,
): boolean {
  const wanted = comparable(name);
  return categories.some((category) => category.id !== exceptId && comparable(category.name) === wanted);
}

/**
 * Swaps the category with its neighbour and numbers the list 1..n; answers only the rows whose
 * number changes, so a list with gaps or duplicates becomes dense on its first move.
 */
export function resequenceOnMove(
  ordered: readonly Pick<FinanceCategory, "id" | "sortOrder">[],
  id: string,
  direction: MoveDirection,
): { id: string; sortOrder: number }[] {
  const index = ordered.findIndex((category) => category.id === id);
  if (index < 0) return [];
  const neighbour = direction === "up" ? index - 1 : index + 1;
  if (neighbour < 0 || neighbour >= ordered.length) return [];
  const moved = [...ordered];
  [moved[index], moved[neighbour]] = [moved[neighbour], moved[index]];
  return moved
    .map((category, position) => ({ category, sortOrder: position + 1 }))
    .filter(({ category, sortOrder }) => category.sortOrder !== sortOrder)
    .map(({ category, sortOrder }) => ({ id: category.id, sortOrder }));
}

export function financeCategoryLabel(category: Pick<FinanceCategory, "name" | "isDefault">, t: Translate): string {
  if (!category.isDefault) return category.name;
  const key = `finances.defaultCategories.${category.name}`;
  const text = t(key);
  // A missing key comes back as the key itself.
  return text && text !== key ? text : category.name;
}

export function defaultMembershipCategoryId(categories: readonly FinanceCategory[]): string {
  const live = categories.filter((category) => category.type === "income" && !category.archived);
  const membership = live.find((category) => category.isDefault && category.name === "membership");
  return (membership ?? live[0])?.id ?? "";
}
