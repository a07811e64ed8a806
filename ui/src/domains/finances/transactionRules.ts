/** What the entry dialog offers and accepts, apart from how it looks. */
import { todayInTimeZone } from "../../lib/format";
import { amountRefusalMessage } from "../../lib/money/amountMessage";
import { isListedCurrencyCode } from "../../lib/money/currencyCode";
import { amountInputText, readEditedAmount } from "../../lib/money/parseAmount";
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction, TransactionInput } from "./financeModel";

const MEMBER_DEFAULT_CATEGORIES: ReadonlySet<string> = new Set(["membership", "personal_training", "extra_class", "other_income"]);
const PRESET_PAYMENT_CATEGORIES = ["extra_class", "services", "other_income"] as const;
const MAX_CURRENCY_LENGTH = 3;

export interface TransactionDraft {
  categoryId: string;
  amountText: string;
  currency: string;
  description: string;
  clientId: string;
  transactionDate: string;
  /** The entry's amount when editing, kept while the amount field still shows it as pre-filled. */
  storedAmount?: number;
}

export type TransactionField = "categoryId" | "amountText" | "currency" | "transactionDate";
export type TransactionFieldErrors = Partial<Record<TransactionField, string>>;

export function effectiveType(
  lockedType: FinanceCategoryType | undefined,
  initial: FinanceTransaction | undefined,
  categories: readonly FinanceCategory[],
): FinanceCategoryType | undefined {
  if (lockedType) return lockedType;
  if (!initial) return undefined;
  return categories.find((category) => category.id === initial.categoryId)?.type;
}

/** Live categories of the type, and the edited entry's own category even when it is archived. */
export function categoryChoices(
  categories: readonly FinanceCategory[],
  type: FinanceCategoryType | undefined,
  keepCategoryId?: string,
): FinanceCategory[] {
  return categories.filter(
    (category) => (!category.archived || category.id === keepCategoryId) && (type === undefined || category.type === type),
  );
}

/** The category a member's one-off payment most likely belongs to. */
export function presetPaymentCategoryId(categories: readonly FinanceCategory[]): string {
  const liveIncome = categories.filter((category) => category.type === "income" && !category.archived);
  for (const name of PRESET_PAYMENT_CATEGORIES) {
    const match = liveIncome.find((category) => category.isDefault && category.name === name);
    if (match) return match.id;
  }
  return liveIncome[0]?.id ?? "";
}

/** Only income that a member pays can carry a member; services have their own payment flow. */
export function categoryTakesMember(category: FinanceCategory | undefined): boolean {
  if (!category || category.type !== "income") return false;
  return !category.isDefault || MEMBER_DEFAULT_CATEGORIES.has(category.name);
}

export interface DraftContext {
  initial?: FinanceTransaction;
  options: readonly FinanceCategory[];
  categories: readonly FinanceCategory[];
  presetClientId?: string;
  defaultCurrency: string;
  /** The gym's zone, whose day is a new entry's default date. */
  timeZone?: string | null;
  nowMs?: number;
}

export function initialDraft({ initial, options, categories, presetClientId, defaultCurrency, timeZone, nowMs }: DraftContext): TransactionDraft {
  if (initial) {
    return {
      categoryId: initial.categoryId,
      amountText: amountInputText(initial.amount),
      currency: initial.currency,
      description: initial.description ?? "",
      clientId: initial.clientId ?? "",
      transactionDate: initial.transactionDate.slice(0, 10),
      storedAmount: initial.amount,
    };
  }
  return {
    categoryId: presetClientId ? presetPaymentCategoryId(categories) : (options[0]?.id ?? ""),
    amountText: "",
    currency: defaultCurrency,
    description: "",
    clientId: presetClientId ?? "",
    transactionDate: todayInTimeZone(timeZone, nowMs ?? Date.now()),
  };
}

/** The stored values of an entry as the dialog would save them: what an edit is judged against. */
export function transactionInput(entry: FinanceTransaction): TransactionInput {
  return {
    categoryId: entry.categoryId,
    amount: entry.amount,
    currency: entry.currency,
    description: entry.description,
    clientId: entry.clientId,
    transactionDate: entry.transactionDate.slice(0, 10),
  };
}

export function normalizeCurrencyTyping(text: string): string {
  return text.toUpperCase().slice(0, MAX_CURRENCY_LENGTH);
}

export type DraftOutcome =
  | { kind: "valid"; input: TransactionInput }
  | { kind: "invalid"; errors: TransactionFieldErrors };

type Translate = (key: string, options?: Record<string, unknown>) => string;

export function readDraft(
  draft: TransactionDraft,
  categories: readonly FinanceCategory[],
  presetClientId: string | undefined,
  t: Translate,
  locale = "en-US",
): DraftOutcome {
  const errors: TransactionFieldErrors = {};
  const reading = readEditedAmount(draft.amountText, draft.storedAmount);
  if (!draft.categoryId) errors.categoryId = t("finances.transaction.categoryRequired");
  if (!reading.ok) errors.amountText = amountRefusalMessage(reading.refusal, t, "finances.transaction.invalidAmount", locale);
  if (!isListedCurrencyCode(draft.currency)) errors.currency = t("money.currencyInvalid");
  if (!draft.transactionDate) errors.transactionDate = t("finances.transaction.dateRequired");
  if (!reading.ok || Object.keys(errors).length > 0) return { kind: "invalid", errors };
  const amount = reading.value;
  const category = categories.find((candidate) => candidate.id === draft.categoryId);
  const description = draft.description.trim();
  let clientId: string | null = null;
  if (presetClientId) clientId = presetClientId;
  else if (categoryTakesMember(category) && draft.clientId) clientId = draft.clientId;
  return {
    kind: "valid",
    input: {
      categoryId: draft.categoryId,
      amount,
      currency: draft.currency,
      description: description === "" ? null : description,
      clientId,
      transactionDate: draft.transactionDate,
    },
  };
}
