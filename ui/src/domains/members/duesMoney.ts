/** Money texts of the dues card and the member's payments, in the one two-decimal form of every screen. */
import { formatMoney, toCents } from "../../lib/money/money";

/** Money text that survives a currency code the platform cannot format (such as "EU"). */
export function formatDuesMoney(amount: number, currency: string, locale: string): string {
  return formatMoney(toCents(amount), currency, locale);
}

export function duesDisplayCurrency(planCurrency: string | null | undefined, gymCurrency: string | null | undefined): string {
  return planCurrency || gymCurrency || "USD";
}
