import { describe, expect, it } from "vitest";
import { createI18n, supportedLanguages } from "../../i18n";
import { DEFAULT_FINANCE_CATEGORY_NAMES } from "./financeCategories";
import type { FinanceCategory, FinanceTransaction } from "./financeModel";
import { buildFinancesCsv } from "./financesCsv";

const t = (key: string) => `«${key}»`;

const categories: FinanceCategory[] = [
  { id: "c-m", gymId: "g", name: "membership", type: "income", isDefault: true, sortOrder: 1, archived: false, createdAt: "" },
  { id: "c-r", gymId: "g", name: "Rent, Main St", type: "expense", isDefault: false, sortOrder: 2, archived: true, createdAt: "" },
];

function entry(values: Partial<FinanceTransaction>): FinanceTransaction {
  return {
    id: "t",
    gymId: "g",
    categoryId: "c-m",
    amount: 1250.5,
    currency: "EUR",
    description: null,
    clientId: null,
    recordedBy: "me",
    transactionDate: "2026-01-15",
    source: "manual",
    createdAt: "",
    ...values,
  };
}

const memberName = (id: string) => ({ m1: 'Ana "La Roca" Pérez' })[id] ?? "«finances.formerClient»";

describe("buildFinancesCsv", () => {
  it("writes the eight columns per entry in the given order", () => {
    const text = buildFinancesCsv(
      [
        entry({ clientId: "m1", source: "dues", description: "=1+2" }),
        entry({ categoryId: "c-r", amount: 800, description: "March\nrent", source: "services" }),
        entry({ categoryId: "missing", amount: Number.NaN, currency: "USD", clientId: "m-gone" }),
      ],
      { t, categories, memberName },
    );
    expect(text.split("\r\n")).toEqual([
      "\uFEFF«export.headers.date»,«export.headers.type»,«export.headers.category»,«export.headers.description»," +
        "«export.headers.member»,«export.headers.amount»,«export.headers.currency»,«export.headers.source»",
      `2026-01-15,«finances.types.income»,«finances.defaultCategories.membership»,'=1+2,"Ana ""La Roca"" Pérez",1250.5,EUR,«export.source.dues»`,
      `2026-01-15,«finances.types.expense»,"Rent, Main St","March\nrent",,800,EUR,«export.source.services»`,
      "2026-01-15,,,,«finances.formerClient»,,USD,«export.source.manual»",
      "",
    ]);
  });

  it("writes only the header for no entries", () => {
    expect(buildFinancesCsv([], { t: (key) => key.split(".").pop() ?? key, categories, memberName })).toBe(
      "\uFEFFdate,type,category,description,member,amount,currency,source\r\n",
    );
  });
});

describe("buildFinancesCsv with the real tables", () => {
  const defaults: FinanceCategory[] = DEFAULT_FINANCE_CATEGORY_NAMES.map((name, i) => ({
    id: name,
    gymId: "g",
    name,
    type: i < 5 ? "income" : "expense",
    isDefault: true,
    sortOrder: i + 1,
    archived: false,
    createdAt: "",
  }));
  const entries = defaults.flatMap((c) =>
    (["manual", "dues", "services"] as const).map((source) => entry({ categoryId: c.id, source })),
  );

  it.each(supportedLanguages)("has a text for every header, type, default category and source in %s", (language) => {
    const i18n = createI18n(language);
    const text = buildFinancesCsv(entries, { t: (key) => i18n.t(key), categories: defaults, memberName });
    expect(text).not.toMatch(/export\.|finances\./);
    expect(text).not.toMatch(/,membership,|,extra_class,|,other_income,/);
  });
});
