/** Reading a count typed into a form (minutes, seats, days, uses): digits only, within the field's range. */

export interface WholeNumberRange {
  min: number;
  max: number;
}

export type WholeNumberReading = { ok: true; value: number | null } | { ok: false };

const DIGITS = /^\d+$/;

/**
 * The typed whole number when it lies in the range; an empty text is null (the field's "no limit") when
 * `optional`. "1e3", "-3", "4.5" and "0x10" are refused rather than read the way `Number` would read them.
 */
export function readWholeNumber(text: string, range: WholeNumberRange, optional = false): WholeNumberReading {
  const trimmed = text.trim();
  if (trimmed === "") return optional ? { ok: true, value: null } : { ok: false };
  if (!DIGITS.test(trimmed)) return { ok: false };
  const value = Number(trimmed);
  return value >= range.min && value <= range.max ? { ok: true, value } : { ok: false };
}
