/** Reading money amounts typed by users in any of the interface's languages, and writing stored amounts back as text. */
import { decimalText } from "./money";

export const MAX_AMOUNT = 1_000_000_000;

/** Why a typed amount is refused; each has its own message on the screen. */
export type AmountRefusal = "empty" | "characters" | "ambiguous" | "format" | "tooLarge" | "notPositive";

export type AmountReading = { ok: true; value: number } | { ok: false; refusal: AmountRefusal };

// Exactly three digits after the only separator could be a thousands separator or three decimals.
const AMBIGUOUS_THOUSANDS = /^\d*[.,]\d{3}$/;
const PLAIN_DECIMAL = /^(?:\d+\.?\d*|\.\d+)$/;
const AMOUNT_CHARACTERS = /^[0-9.,]*$/;
const NOT_AMOUNT_CHARACTER = /[^0-9.,]/g;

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
  if (value <= 0) return { ok: false, refusal: "notPositive" };
  if (value > MAX_AMOUNT) return { ok: false, refusal: "tooLarge" };
  return { ok: true, value };
}

/** A positive amount up to `MAX_AMOUNT`, or null for text that is not one. */
export function parseAmount(text: string): number | null {
  const reading = readAmount(text);
  return reading.ok ? reading.value : null;
}

/**
 * A stored amount as form text that reads back as the same value: plain decimals, and a
 * fourth decimal digit where exactly three would be taken for a thousands separator.
 */
export function amountInputText(amount: number): string {
  const text = decimalText(amount);
  return /\.\d{3}$/.test(text) ? `${text}0` : text;
}

/** Digits and the two decimal separators of a text, everything else dropped. */
export function keepAmountCharacters(text: string): string {
  return text.replace(NOT_AMOUNT_CHARACTER, "");
}
