/** Reads a decimal number typed into a services form (price, amount). */

// Plain decimal text only: no hexadecimal, exponent, "Infinity" or digit-less text.
const PLAIN_DECIMAL = /^-?(?:\d+\.?\d*|\.\d+)$/;

export function parseDecimal(text: string): number | null {
  const decimal = text.trim().replace(",", ".");
  if (decimal === "" || !PLAIN_DECIMAL.test(decimal)) return null;
  const value = Number(decimal);
  return Number.isFinite(value) ? value : null;
}
