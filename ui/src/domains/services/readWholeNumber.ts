/** A count typed into a services form (minutes, seats, sessions). */

const WHOLE_NUMBER = /^\d+$/;

/** The typed whole number, or not-a-number for anything else ("1e3", "-3", "4.5", ""), so the range check refuses it. */
export function readWholeNumber(text: string): number {
  const trimmed = text.trim();
  return WHOLE_NUMBER.test(trimmed) ? Number(trimmed) : Number.NaN;
}
