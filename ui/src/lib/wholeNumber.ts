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
  if (text.trim() === "") return optional ? { ok: true, value: null } : { ok: false };
  const value = typedWholeNumber(text);
  return value >= range.min && value <= range.max ? { ok: true, value } : { ok: false };
}

/** The typed whole number, or not-a-number for anything else ("1e3", "-3", "4.5", ""), so a range check refuses it. */
export function typedWholeNumber(text: string): number {
  const trimmed = text.trim();
  return DIGITS.test(trimmed) ? Number(trimmed) : Number.NaN;
}
