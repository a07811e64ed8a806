/** Money and day texts of the finances screen. */
import { formatMoney, toCents } from "../../lib/money/money";
import type { CurrencyTotals } from "./financeTotals";

/** An income or expense total with its direction mark; nothing at all is neither, so zero carries no mark. */
export function formatDirectedTotal(amount: number, mark: "+" | "-", currency: string, locale: string): string {
  const text = formatTotal(amount, currency, locale);
  return toCents(amount) === 0 ? text : `${mark}${text}`;
}

export function formatTotal(amount: number, currency: string, locale: string): string {
  return formatMoney(toCents(amount), currency, locale);
}

/** A total with its sign in front: "+" above zero, Intl's own minus below, none at exactly zero. */
export function formatSignedTotal(amount: number, currency: string, locale: string): string {
  const cents = toCents(amount);
  const text = formatMoney(cents, currency, locale);
  return cents > 0 ? `+${text}` : text;
}

/** The sign of a total for its colour; zero is neither income nor expense. */
export function totalSign(amount: number): -1 | 0 | 1 {
  const cents = toCents(amount);
  return cents > 0 ? 1 : cents < 0 ? -1 : 0;
}

/** The amount in the entry's own currency, in the same form as the totals. */
export function formatEntryAmount(amount: number, currency: string, locale: string): string {
  return formatMoney(toCents(amount), currency, locale);
}

/** "USD +$100.00 / -$20.00, ARS +$5,000.00": what the totals leave out, per currency. */
export function formatOtherCurrencies(others: readonly CurrencyTotals[], locale: string): string {
  return others
    .map((other) => {
      const parts: string[] = [];
      if (toCents(other.totalIncome) !== 0) parts.push(`+${formatTotal(other.totalIncome, other.currency, locale)}`);
      if (toCents(other.totalExpense) !== 0) parts.push(formatDirectedTotal(other.totalExpense, "-", other.currency, locale));
      return `${other.currency} ${parts.join(" / ")}`.trim();
    })
    .join(", ");
}

/** A stored day key as a short date of the interface language; built and shown in UTC so no zone moves it. */
export function formatEntryDay(dayKey: string, locale: string): string {
  const [year, month, day] = dayKey.slice(0, 10).split("-").map(Number);
  const instant = new Date(Date.UTC(year, month - 1, day));
  if (Number.isNaN(instant.getTime())) return dayKey;
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC" }).format(instant);
}

/** "January 2026": the month's long name and year in UTC, first letter upper-cased. */
export function formatMonthTitle(month: Date, locale: string): string {
  const text = new Intl.DateTimeFormat(locale, { month: "long", year: "numeric", timeZone: "UTC" }).format(month);
  return text.charAt(0).toLocaleUpperCase(locale) + text.slice(1);
}
