/** Amounts as users type them, with what every money field of the app must answer: the value saved or the refusal shown. */
import type { AmountRefusal } from "../src/lib/money/parseAmount";

export type TypedAmountCase = { text: string; saved: number } | { text: string; refusal: AmountRefusal };

export const TYPED_AMOUNT_CASES: readonly TypedAmountCase[] = [
  { text: "12,500", refusal: "ambiguous" },
  { text: "1e3", refusal: "characters" },
  { text: "-5", refusal: "characters" },
  { text: "1.234", refusal: "ambiguous" },
  { text: "0,001", refusal: "ambiguous" },
  { text: "1.2345", refusal: "subCent" },
  { text: "1.000,50", refusal: "format" },
  { text: "0", refusal: "notPositive" },
  { text: "1000000000.01", refusal: "tooLarge" },
  { text: "45.5", saved: 45.5 },
  { text: "125,50", saved: 125.5 },
];
