export const PREFERRED_CURRENCIES = [
  "ARS",
  "USD",
  "EUR",
  "BRL",
  "CLP",
  "UYU",
  "MXN",
  "COP",
  "PEN",
  "PYG",
  "BOB",
  "GBP",
] as const;

export interface CurrencyOption {
  code: string;
  name: string;
}

export function isCurrencyCode(text: unknown): text is string {
  return typeof text === "string" && /^[A-Z]{3}$/.test(text);
}

type SupportedValuesOf = (key: "currency") => string[];

// ISO 4217 codes that are not money a gym charges in: fund and accounting units beside a currency.
const FUND_CODES = new Set(["BOV", "CHE", "CHW", "CLF", "COU", "MXV", "USN", "USS", "UYI", "UYW"]);
// The X codes are metals, bond units, drawing rights, "testing" (XTS) and "no currency" (XXX), except these.
const X_CURRENCIES = new Set(["XAF", "XCD", "XCG", "XOF", "XPF"]);

/** Whether a code names a currency people pay with, as opposed to a fund, metal, unit or test code. */
export function isSpendableCurrency(code: string): boolean {
  if (!isCurrencyCode(code) || FUND_CODES.has(code)) return false;
  return !code.startsWith("X") || X_CURRENCIES.has(code);
}

/** The platform's currency codes, real currencies only; empty when the platform cannot list them. */
export function platformCurrencyCodes(): string[] {
  const supportedValuesOf = (Intl as unknown as { supportedValuesOf?: SupportedValuesOf }).supportedValuesOf;
  if (typeof supportedValuesOf !== "function") return [];
  try {
    return supportedValuesOf("currency").filter(isSpendableCurrency);
  } catch {
    return [];
  }
}

const displayNameFormatters = new Map<string, Intl.DisplayNames | null>();

function displayNameFormatter(locale: string): Intl.DisplayNames | null {
  if (displayNameFormatters.has(locale)) return displayNameFormatters.get(locale) ?? null;
  let formatter: Intl.DisplayNames | null;
  try {
    formatter = new Intl.DisplayNames([locale], { type: "currency" });
  } catch {
    formatter = null;
  }
  displayNameFormatters.set(locale, formatter);
  return formatter;
}

export function currencyDisplayName(code: string, locale: string): string {
  const formatter = displayNameFormatter(locale);
  if (!formatter) return code;
  try {
    return formatter.of(code) || code;
  } catch {
    return code;
  }
}

export function labelWithCurrency(label: string, code?: string | null): string {
  return isCurrencyCode(code) ? `${label} (${code})` : label;
}

export type CurrencyChangeDecision = { kind: "unchanged" } | { kind: "confirm"; from: string; to: string };

export function currencyChangeDecision(current: string, picked: string): CurrencyChangeDecision {
  if (picked === current || !isCurrencyCode(picked)) return { kind: "unchanged" };
  return { kind: "confirm", from: current, to: picked };
}

/** Canonical decomposition without combining marks, lower case: "Peso Uruguayo" and "péso" meet. */
export function foldForSearch(text: string): string {
  return text.trim().normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

export interface CurrencyOptionsInput {
  locale: string;
  current?: string | null;
  query?: string;
  limit?: number;
  /** The platform list; read from the platform when not given. */
  platformCodes?: readonly string[];
}

export function currencyOptions({ locale, current, query, limit, platformCodes }: CurrencyOptionsInput): CurrencyOption[] {
  const codes: string[] = [...PREFERRED_CURRENCIES];
  const listed = new Set(codes);
  if (isCurrencyCode(current) && !listed.has(current)) {
    codes.push(current);
    listed.add(current);
  }
  for (const code of [...(platformCodes ?? platformCurrencyCodes())].sort()) {
    if (listed.has(code) || !isSpendableCurrency(code)) continue;
    codes.push(code);
    listed.add(code);
  }
  let options = codes.map((code) => ({ code, name: currencyDisplayName(code, locale) }));
  const folded = foldForSearch(query ?? "");
  if (folded !== "") {
    options = options.filter((option) => foldForSearch(option.code).includes(folded) || foldForSearch(option.name).includes(folded));
  }
  return limit === undefined ? options : options.slice(0, Math.max(0, limit));
}
