import { toCsvDocument, type CsvCell } from "../../lib/csv/csvDocument";
import { normalizeFinanceSource } from "../../sync/pull/financeSource";
import { financeCategoryLabel } from "./financeCategories";
import type { FinanceCategory, FinanceTransaction } from "./financeModel";

type Translate = (key: string) => string;

export interface FinancesCsvOptions {
  t: Translate;
  categories: readonly FinanceCategory[];
  /** The display name of a member, by profile id. */
  memberName(clientId: string): string;
}

export const financesCsvColumns = [
  "export.headers.date",
  "export.headers.type",
  "export.headers.category",
  "export.headers.description",
  "export.headers.member",
  "export.headers.amount",
  "export.headers.currency",
  "export.headers.source",
] as const;

const TYPE_KEYS: Record<string, string> = { income: "finances.types.income", expense: "finances.types.expense" };

/** One record per entry, in the given order: the caller passes exactly the rows it shows. */
export function buildFinancesCsv(entries: readonly FinanceTransaction[], { t, categories, memberName }: FinancesCsvOptions): string {
  const byId = new Map(categories.map((category) => [category.id, category]));
  const rows = entries.map((entry): CsvCell[] => {
    const category = byId.get(entry.categoryId);
    const typeKey = category ? TYPE_KEYS[category.type] : undefined;
    return [
      entry.transactionDate,
      typeKey ? t(typeKey) : null,
      category ? financeCategoryLabel(category, t) : null,
      entry.description,
      entry.clientId ? memberName(entry.clientId) : null,
      entry.amount,
      entry.currency,
      t(`export.source.${normalizeFinanceSource(entry.source)}`),
    ];
  });
  return toCsvDocument(
    financesCsvColumns.map((key) => t(key)),
    rows,
  );
}
