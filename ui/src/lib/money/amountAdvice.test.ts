// What the amount refusals advise, in every language, is what the parser then accepts.
import { describe, expect, it } from "vitest";
import { createI18n } from "../../i18n";
import { readAmount } from "./parseAmount";

const LANGUAGES = ["en", "es", "it"] as const;

// How each language names a number of decimals ("two decimals").
const DECIMAL_WORDS: Record<(typeof LANGUAGES)[number], { numbers: Record<string, number>; decimals: string }> = {
  en: { numbers: { one: 1, two: 2, three: 3, four: 4 }, decimals: "decimals?" },
  es: { numbers: { un: 1, dos: 2, tres: 3, cuatro: 4 }, decimals: "decimal(es)?" },
  it: { numbers: { un: 1, due: 2, tre: 3, quattro: 4 }, decimals: "decimal[ei]" },
};

describe("the advice for an ambiguous amount", () => {
  it.each(LANGUAGES)("asks in %s only for decimals that are accepted", (language) => {
    const advice = createI18n(language).t("money.refusal.ambiguous").toLowerCase();
    const { numbers, decimals } = DECIMAL_WORDS[language];
    // "two or four decimals" names both numbers.
    const named = Object.entries(numbers).filter(([word]) => new RegExp(`\\b${word}\\b(\\s+\\S+\\s+\\S+)?\\s+${decimals}\\b`).test(advice));
    expect(named.length).toBeGreaterThan(0);
    for (const [, count] of named) expect(readAmount(`12,${"3".repeat(count)}`).ok).toBe(true);
  });
});
