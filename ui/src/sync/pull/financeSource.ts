// Where a finance entry came from, as the mirror stores it.
export type FinanceSource = "manual" | "dues" | "services";

/** Payments made through dues or services keep their origin; everything else is a manual entry. */
export function normalizeFinanceSource(source: unknown): FinanceSource {
  return source === "dues" || source === "services" ? source : "manual";
}
