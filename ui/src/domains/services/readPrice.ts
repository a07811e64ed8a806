/** A price typed into a services form, read by the app's one money rule. */
import { readEditedAmount, type AmountReading } from "../../lib/money/parseAmount";

/**
 * Any amount the money rule accepts, or zero, since a service or a pack may be given away.
 * `stored` is the price the field was pre-filled from, kept while the text still shows it.
 */
export function readPrice(text: string, stored?: number | null): AmountReading {
  const reading = readEditedAmount(text, stored);
  // The money rule says "notPositive" only for digits that read as zero.
  if (!reading.ok && reading.refusal === "notPositive") return { ok: true, value: 0 };
  return reading;
}
