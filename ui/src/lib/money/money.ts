/** Exact money: amounts become integer cents (half up, from their decimal text) for every sum, product, comparison and display. */

const SCIENTIFIC = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/;

/** The number as plain decimal text, never in exponent form: 1e-7 is "0.0000001". */
export function decimalText(value: number): string {
  if (!Number.isFinite(value)) return "";
  const shortest = String(value === 0 ? 0 : value);
  const match = SCIENTIFIC.exec(shortest);
  if (!match) return shortest;
  const [, sign, whole, fraction = "", exponentText] = match;
  const digits = whole + fraction;
  const point = whole.length + Number(exponentText);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

/** The amount times a whole count, in cents, rounded half away from zero once at the end. */
export function timesCents(amount: number, count: number): number {
  const text = decimalText(amount);
  if (text === "" || !Number.isInteger(count)) return Number.NaN;
  const negative = text.startsWith("-");
  const [whole, fraction = ""] = (negative ? text.slice(1) : text).split(".");
  const scaled = BigInt(whole + fraction) * BigInt(count);
  let cents: bigint;
  if (fraction.length <= 2) {
    cents = scaled * 10n ** BigInt(2 - fraction.length);
  } else {
    const divisor = 10n ** BigInt(fraction.length - 2);
    const magnitude = scaled < 0n ? -scaled : scaled;
    const rounded = magnitude / divisor + (2n * (magnitude % divisor) >= divisor ? 1n : 0n);
    cents = scaled < 0n ? -rounded : rounded;
  }
  const result = Number(negative ? -cents : cents);
  return result === 0 ? 0 : result;
}

/** The amount in whole cents: 1.005 is 101, -1.005 is -101. */
export function toCents(amount: number): number {
  return timesCents(amount, 1);
}

export function fromCents(cents: number): number {
  return cents === 0 ? 0 : cents / 100;
}

/** The total of the amounts in cents; each amount is rounded to cents before it is added. */
export function sumCents(amounts: Iterable<number>): number {
  let total = 0;
  for (const amount of amounts) total += toCents(amount);
  return total;
}

function fractionOptions() {
  return { minimumFractionDigits: 2, maximumFractionDigits: 2 } as const;
}

/** Cents as "1,234.50" in the locale, without a currency. */
export function formatPlainCents(cents: number, locale: string): string {
  return new Intl.NumberFormat(locale, { style: "decimal", ...fractionOptions() }).format(fromCents(cents));
}

/**
 * Cents as currency text with two decimals ("€0.00", never "-€0.00"); a code the platform
 * cannot format (such as "EU") is shown after the plain number.
 */
export function formatMoney(cents: number, currency: string, locale: string): string {
  const amount = fromCents(cents);
  for (const currencyDisplay of ["narrowSymbol", "symbol"] as const) {
    try {
      return new Intl.NumberFormat(locale, { style: "currency", currency, currencyDisplay, ...fractionOptions() }).format(amount);
    } catch {
      // The next, plainer form is tried.
    }
  }
  return `${formatPlainCents(cents, locale)} ${currency}`.trimEnd();
}
