/** Reading money amounts typed by users in any of the interface's languages, and writing stored amounts back as text. */
import { decimalText } from "./money";

export const MAX_AMOUNT = 1_000_000_000;

/** Why a typed amount is refused; each has its own message on the screen. */
export type AmountRefusal = "empty" | "characters" | "ambiguous" | "format" | "subCent" | "tooLarge" | "notPositive";

export type AmountReading = { ok: true; value: number } | { ok: false; refusal: AmountRefusal };

// Exactly three digits after the only separator could be a thousands separator or three decimals.
const AMBIGUOUS_THOUSANDS = /^\d*[.,]\d{3}$/;
const PLAIN_DECIMAL = /^(?:\d+\.?\d*|\.\d+)$/;
const AMOUNT_CHARACTERS = /^[0-9.,]*$/;

/** The typed text as an amount, or the reason it is not one. */
export function readAmount(text: string): AmountReading {
  const trimmed = text.trim();
  if (trimmed === "") return { ok: false, refusal: "empty" };
  if (!AMOUNT_CHARACTERS.test(trimmed)) return { ok: false, refusal: "characters" };
  if (AMBIGUOUS_THOUSANDS.test(trimmed)) return { ok: false, refusal: "ambiguous" };
  const decimal = trimmed.replace(",", ".");
  if (!PLAIN_DECIMAL.test(decimal)) return { ok: false, refusal: "format" };
  const value = Number(decimal);
  if (!Number.isFinite(value)) return { ok: false, refusal: "format" };
  // Every amount is kept, summed and shown in cents; a finer amount would be saved as one thing and shown as another.
  if (/\.\d\d\d*[1-9]/.test(decimal)) return { ok: false, refusal: "subCent" };
  if (value <= 0) return { ok: false, refusal: "notPositive" };
  if (value > MAX_AMOUNT) return { ok: false, refusal: "tooLarge" };
  return { ok: true, value };
}

/**
 * The typed text of a form that was pre-filled from `stored`: left as pre-filled, it keeps the stored amount
 * (an older entry finer than a cent is not refused for a field the user did not touch); changed, it is read anew.
 */
export function readEditedAmount(text: string, stored: number | null | undefined): AmountReading {
  if (stored != null && text.replace(",", ".") === amountInputText(stored)) return { ok: true, value: stored };
  return readAmount(text);
}

/** A positive amount up to `MAX_AMOUNT`, or null for text that is not one. */
export function parseAmount(text: string): number | null {
  const reading = readAmount(text);
  return reading.ok ? reading.value : null;
}

function decimalSeparator(locale: string): string {
  return new Intl.NumberFormat(locale).formatToParts(1.5).find((part) => part.type === "decimal")?.value ?? ".";
}

/**
 * A stored amount as form text that reads back as the same value: two decimals ("45.50"), or plain
 * decimals for an older finer amount, with a fourth digit where exactly three would be taken for thousands.
 * With a locale, its decimal comma where it writes one ("45,50"), which reads back the same.
 */
export function amountInputText(amount: number, locale?: string): string {
  const text = decimalText(amount);
  const plain = !/\.\d{3}/.test(text) && Number.isFinite(amount) ? amount.toFixed(2) : /\.\d{3}$/.test(text) ? `${text}0` : text;
  return locale && decimalSeparator(locale) === "," ? plain.replace(".", ",") : plain;
}
