/** Money and day texts of the finances screen. */
import { formatCurrency } from "../../lib/format";

export function formatTotal(amount: number, currency: string, locale: string): string {
  return formatCurrency(amount, currency, locale) ?? `${formatPlainAmount(amount, locale)} ${currency}`;
}

export function formatPlainAmount(amount: number, locale: string): string {
  return new Intl.NumberFormat(locale, { style: "decimal", maximumFractionDigits: 2 }).format(amount);
}

/** The amount and the entry's own currency text, which need not be a code Intl knows. */
export function formatEntryAmount(amount: number, currency: string, locale: string): string {
  return `${formatPlainAmount(amount, locale)} ${currency}`;
}

/** A stored day key as a short date of the environment; built and shown in UTC so no zone moves it. */
export function formatEntryDay(dayKey: string): string {
  const [year, month, day] = dayKey.slice(0, 10).split("-").map(Number);
  const instant = new Date(Date.UTC(year, month - 1, day));
  if (Number.isNaN(instant.getTime())) return dayKey;
  return new Intl.DateTimeFormat(undefined, { timeZone: "UTC" }).format(instant);
}

/** "January 2026": the month's long name and year in UTC, first letter upper-cased. */
export function formatMonthTitle(month: Date, locale: string): string {
  const text = new Intl.DateTimeFormat(locale, { month: "long", year: "numeric", timeZone: "UTC" }).format(month);
  return text.charAt(0).toLocaleUpperCase(locale) + text.slice(1);
}
