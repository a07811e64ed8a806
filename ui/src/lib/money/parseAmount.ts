/** Reading money amounts typed by users in any of the interface's languages. */

export const MAX_AMOUNT = 1_000_000_000;

// Exactly three digits after the only separator could be a thousands separator or three decimals.
const AMBIGUOUS_THOUSANDS = /^\d+[.,]\d{3}$/;
const PLAIN_DECIMAL = /^(?:\d+\.?\d*|\.\d+)$/;
const NOT_AMOUNT_CHARACTER = /[^0-9.,]/g;

/** A positive amount up to `MAX_AMOUNT`, or null for text that is not one. */
export function parseAmount(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "" || AMBIGUOUS_THOUSANDS.test(trimmed)) return null;
  const decimal = trimmed.replace(",", ".");
  if (!PLAIN_DECIMAL.test(decimal)) return null;
  const value = Number(decimal);
  if (!Number.isFinite(value) || value <= 0 || value > MAX_AMOUNT) return null;
  return value;
}

/** What a money input keeps of each change: digits and the two decimal separators. */
export function keepAmountCharacters(text: string): string {
  return text.replace(NOT_AMOUNT_CHARACTER, "");
}
