import { formatCurrency } from "../../lib/format";

/** Money text that survives a currency code the platform cannot format (such as "EU"). */
export function formatDuesMoney(amount: number, currency: string, locale: string): string {
  return formatCurrency(amount, currency, locale) ?? `${amount} ${currency}`;
}

export function duesDisplayCurrency(planCurrency: string | null | undefined, gymCurrency: string | null | undefined): string {
  return planCurrency || gymCurrency || "USD";
}
