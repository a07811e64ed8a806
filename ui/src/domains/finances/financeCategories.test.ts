import { describe, expect, it } from "vitest";
import {
  defaultMembershipCategoryId,
  financeCategoryLabel,
  isDuplicateCategoryName,
  resequenceOnMove,
} from "./financeCategories";
import type { FinanceCategory } from "./financeModel";

function category(id: string, values: Partial<FinanceCategory> = {}): FinanceCategory {
  return {
    id,
    gymId: "g1",
    name: id,
    type: "income",
    isDefault: false,
    sortOrder: 0,
    archived: false,
    createdAt: "2026-01-01T00:00:00.000Z",
    ...values,
  };
}

describe("isDuplicateCategoryName", () => {
  const categories = [category("a", { name: "rent " }), category("b", { name: "Café" })];

  it.each([
    ["Rent", undefined, true],
    ["  RENT", undefined, true],
    ["Rent", "a", false],
    ["cafe", undefined, false],
    ["CAFÉ", undefined, true],
    ["Utilities", undefined, false],
  ])("%j (except %s) is a duplicate: %s", (name, exceptId, expected) => {
    expect(isDuplicateCategoryName(name, categories, exceptId)).toBe(expected);
  });
});

describe("resequenceOnMove", () => {
  const numbered = (...orders: number[]) => orders.map((sortOrder, i) => ({ id: `c${i + 1}`, sortOrder }));

  it.each([
    ["swaps a dense list and reports both rows", numbered(1, 2, 3), "c2", "up", [
      { id: "c2", sortOrder: 1 },
      { id: "c1", sortOrder: 2 },
    ]],
    ["makes a gapped list with duplicates dense", numbered(1, 2, 2, 5), "c1", "down", [
      { id: "c2", sortOrder: 1 },
      { id: "c1", sortOrder: 2 },
      { id: "c3", sortOrder: 3 },
      { id: "c4", sortOrder: 4 },
    ]],
    ["does nothing moving the first up", numbered(1, 2), "c1", "up", []],
    ["does nothing moving the last down", numbered(1, 2), "c2", "down", []],
    ["does nothing for an id not in the list", numbered(1, 2), "zz", "down", []],
  ] as const)("%s", (_case, ordered, id, direction, expected) => {
    expect(resequenceOnMove(ordered, id, direction)).toEqual(expected);
  });
});

describe("financeCategoryLabel", () => {
  const t = (key: string) => ({ "finances.defaultCategories.membership": "Cuota" })[key] ?? key;

  it.each([
    ["a default category, translated", category("a", { name: "membership", isDefault: true }), "Cuota"],
    ["a default category without a translation, by its name", category("b", { name: "sauna", isDefault: true }), "sauna"],
    ["a custom category named like a default, by its name", category("c", { name: "membership" }), "membership"],
  ])("labels %s", (_case, value, expected) => {
    expect(financeCategoryLabel(value, t)).toBe(expected);
  });
});

describe("defaultMembershipCategoryId", () => {
  it.each([
    [
      "the live default membership category",
      [category("x", { name: "Merch" }), category("m", { name: "membership", isDefault: true })],
      "m",
    ],
    [
      "else the first live income category",
      [
        category("e", { type: "expense" }),
        category("m", { name: "membership", isDefault: true, archived: true }),
        category("custom", { name: "membership" }),
        category("later"),
      ],
      "custom",
    ],
    ["else empty text", [category("e", { type: "expense" }), category("old", { archived: true })], ""],
  ])("gives %s", (_case, categories, expected) => {
    expect(defaultMembershipCategoryId(categories)).toBe(expected);
  });
});
