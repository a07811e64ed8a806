export { localeTag } from "../i18n";

const DAY_MS = 86_400_000;

function currencyFormatter(currency: string, locale: string, amount: number, display: "narrowSymbol" | "symbol") {
  const whole = Number.isInteger(amount);
  return new Intl.NumberFormat(locale, {
    style: "currency",
    currency,
    currencyDisplay: display,
    minimumFractionDigits: whole ? 0 : 2,
    maximumFractionDigits: 2,
  });
}

/** The amount as currency text, or null when the code or locale cannot be formatted. */
export function formatCurrency(amount: number, currency: string, locale: string): string | null {
  if (!Number.isFinite(amount)) return null;
  for (const display of ["narrowSymbol", "symbol"] as const) {
    try {
      return currencyFormatter(currency, locale, amount, display).format(amount);
    } catch {
      // The next, plainer form is tried.
    }
  }
  return null;
}

export function joinCurrencyAmounts(amounts: ReadonlyArray<{ amount: number; currency: string }>, locale: string): string {
  const parts: string[] = [];
  for (const { amount, currency } of amounts) {
    const text = formatCurrency(amount, currency, locale);
    if (text === null) return "";
    parts.push(text);
  }
  return parts.join(" + ");
}

/** The locale's date text of a calendar day; computed and formatted in UTC so it never shifts by a day. */
export function formatDateKey(dateKey: string, locale = "es-ES"): string {
  const [year, month, day] = dateKey.split("-").map(Number);
  const instant = new Date(Date.UTC(year, month - 1, day));
  if (Number.isNaN(instant.getTime())) return dateKey;
  return new Intl.DateTimeFormat(locale, { timeZone: "UTC" }).format(instant);
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

export function localDateKey(instant: Date | number = Date.now()): string {
  const date = instant instanceof Date ? instant : new Date(instant);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

export function todayDateKey(): string {
  return localDateKey(Date.now());
}

const zoneFormatters = new Map<string, Intl.DateTimeFormat | null>();

function zoneFormatter(timeZone: string): Intl.DateTimeFormat | null {
  if (zoneFormatters.has(timeZone)) return zoneFormatters.get(timeZone) ?? null;
  let formatter: Intl.DateTimeFormat | null;
  try {
    formatter = new Intl.DateTimeFormat("en-US", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" });
  } catch {
    formatter = null;
  }
  zoneFormatters.set(timeZone, formatter);
  return formatter;
}

const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

/** "YYYY-MM-DD" of the instant in the zone; the device's day when the zone is absent or refused. */
export function todayInTimeZone(timeZone?: string | null, instant: Date | number = Date.now()): string {
  const date = instant instanceof Date ? instant : new Date(instant);
  if (!timeZone) return localDateKey(date);
  const formatter = zoneFormatter(timeZone);
  if (!formatter) return localDateKey(date);
  try {
    const parts = formatter.formatToParts(date);
    const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? "";
    const key = `${part("year").padStart(4, "0")}-${part("month").padStart(2, "0")}-${part("day").padStart(2, "0")}`;
    return DATE_KEY.test(key) ? key : localDateKey(date);
  } catch {
    return localDateKey(date);
  }
}

/** "3 months ago" style text, always numeric, never below zero days. */
export function formatElapsedSince(instant: Date | number, locale: string, now: number = Date.now()): string {
  const then = instant instanceof Date ? instant.getTime() : instant;
  const days = Math.max(0, Math.floor((now - then) / DAY_MS));
  let unit: Intl.RelativeTimeFormatUnit = "day";
  let value = days;
  if (days >= 365) {
    unit = "year";
    value = Math.floor(days / 365);
  } else if (days >= 30) {
    unit = "month";
    value = Math.floor(days / 30);
  } else if (days >= 7) {
    unit = "week";
    value = Math.floor(days / 7);
  }
  return new Intl.RelativeTimeFormat(locale, { numeric: "always", style: "long" }).format(-value, unit);
}
