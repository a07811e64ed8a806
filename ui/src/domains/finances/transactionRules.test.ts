import { describe, expect, it } from "vitest";
import type { FinanceCategory, FinanceTransaction } from "./financeModel";
import { categoryTakesMember, initialDraft, presetPaymentCategoryId, readDraft, type TransactionDraft } from "./transactionRules";

function category(id: string, values: Partial<FinanceCategory> = {}): FinanceCategory {
  return { id, gymId: "g", name: id, type: "income", isDefault: false, sortOrder: 1, archived: false, createdAt: "", ...values };
}

const membership = category("membership", { isDefault: true });
const services = category("services", { isDefault: true });
const extraClass = category("extra_class", { isDefault: true });
const otherIncome = category("other_income", { isDefault: true });
const rent = category("rent", { isDefault: true, type: "expense" });
const merch = category("Merch");

const t = (key: string) => key;

const draft = (values: Partial<TransactionDraft> = {}): TransactionDraft => ({
  categoryId: "membership",
  amountText: "10",
  currency: "EUR",
  description: "",
  clientId: "",
  transactionDate: "2026-03-01",
  ...values,
});

describe("presetPaymentCategoryId", () => {
  it.each([
    ["extra_class first", [merch, services, extraClass, otherIncome], "extra_class"],
    ["services when extra_class is archived", [merch, { ...extraClass, archived: true }, otherIncome, services], "services"],
    ["other_income next", [merch, otherIncome], "other_income"],
    ["the first live income category otherwise", [rent, { ...membership, archived: true }, merch], "Merch"],
    ["none without live income", [rent], ""],
  ])("%s", (_case, categories, expected) => {
    expect(presetPaymentCategoryId(categories)).toBe(expected);
  });
});

describe("categoryTakesMember", () => {
  it.each([
    [membership, true],
    [extraClass, true],
    [otherIncome, true],
    [category("personal_training", { isDefault: true }), true],
    [merch, true],
    [services, false],
    [rent, false],
    [category("Cleaning", { type: "expense" }), false],
    [undefined, false],
  ])("%o -> %s", (candidate, expected) => {
    expect(categoryTakesMember(candidate)).toBe(expected);
  });
});

describe("readDraft", () => {
  const categories = [membership, services, merch, rent];

  it.each([
    ["1.234", "money.refusal.ambiguous"],
    [".125", "money.refusal.ambiguous"],
    ["0", "money.refusal.notPositive"],
    ["", "finances.transaction.invalidAmount"],
    ["1e3", "money.refusal.characters"],
    ["-5", "money.refusal.characters"],
    ["1000000001", "money.refusal.tooLarge"],
  ])("refuses the amount %j with %s", (amountText, message) => {
    expect(readDraft(draft({ amountText }), categories, undefined, t)).toEqual({ kind: "invalid", errors: { amountText: message } });
  });

  it.each([
    ["1234,5", 1234.5],
    ["12.50", 12.5],
  ])("reads the amount %j as %d", (amountText, expected) => {
    const outcome = readDraft(draft({ amountText }), categories, undefined, t);
    expect(outcome.kind === "valid" && outcome.input.amount).toBe(expected);
  });

  it.each(["", "EU", "ZZZ"])("refuses the currency %j before anything is saved", (currency) => {
    expect(readDraft(draft({ currency }), categories, undefined, t)).toEqual({ kind: "invalid", errors: { currency: "money.currencyInvalid" } });
  });

  it("reports every missing field at once", () => {
    expect(readDraft(draft({ categoryId: "", amountText: "x", transactionDate: "" }), categories, undefined, t)).toEqual({
      kind: "invalid",
      errors: {
        categoryId: "finances.transaction.categoryRequired",
        amountText: "money.refusal.characters",
        transactionDate: "finances.transaction.dateRequired",
      },
    });
  });

  it("keeps the chosen member only while the category takes one", () => {
    const withMember = (categoryId: string) => readDraft(draft({ categoryId, clientId: "m-1" }), categories, undefined, t);
    expect(withMember("membership")).toMatchObject({ input: { clientId: "m-1" } });
    expect(withMember("Merch")).toMatchObject({ input: { clientId: "m-1" } });
    expect(withMember("services")).toMatchObject({ input: { clientId: null } });
    expect(withMember("rent")).toMatchObject({ input: { clientId: null } });
  });

  it("stores a preset member whatever the category", () => {
    expect(readDraft(draft({ categoryId: "services" }), categories, "m-9", t)).toMatchObject({ input: { clientId: "m-9" } });
  });

  it("trims the description to null", () => {
    expect(readDraft(draft({ description: "   ", currency: "USD" }), categories, undefined, t)).toEqual({
      kind: "valid",
      input: {
        categoryId: "membership",
        amount: 10,
        currency: "USD",
        description: null,
        clientId: null,
        transactionDate: "2026-03-01",
      },
    });
  });
});

describe("initialDraft", () => {
  const entry: FinanceTransaction = {
    id: "t1", gymId: "g", categoryId: "membership", amount: 1250.5, currency: "USD", description: null,
    clientId: "m-1", recordedBy: "me", transactionDate: "2026-03-01T00:00:00", source: "dues", createdAt: "",
  };

  it("fills an edit from the entry", () => {
    expect(initialDraft({ initial: entry, options: [], categories: [], defaultCurrency: "EUR" })).toEqual({
      categoryId: "membership",
      amountText: "1250.50",
      currency: "USD",
      description: "",
      clientId: "m-1",
      transactionDate: "2026-03-01",
      storedAmount: 1250.5,
    });
  });

  it("starts a new entry on the first option, today in the gym's zone and the default currency", () => {
    // 22:00 on 31 March in Buenos Aires is already 1 April in UTC.
    const nowMs = Date.parse("2026-03-31T22:00:00-03:00");
    const context = { options: [merch, membership], categories: [merch, membership], defaultCurrency: "EUR", nowMs };
    expect(initialDraft({ ...context, timeZone: "America/Argentina/Buenos_Aires" })).toMatchObject({
      categoryId: "Merch",
      transactionDate: "2026-03-31",
      currency: "EUR",
      clientId: "",
    });
  });

  it.each([1.234, 0.0000001, 999.5])("pre-fills a stored amount of %d as text that saves unchanged", (amount) => {
    const filled = initialDraft({ initial: { ...entry, amount }, options: [], categories: [membership], defaultCurrency: "EUR" });
    const outcome = readDraft(filled, [membership], undefined, t);
    expect(outcome.kind === "valid" && outcome.input.amount).toBe(amount);
  });

  it("starts a member's payment on the preset category", () => {
    const all = [membership, extraClass, rent];
    expect(initialDraft({ options: all, categories: all, presetClientId: "m-2", defaultCurrency: "EUR" })).toMatchObject({
      categoryId: "extra_class",
      clientId: "m-2",
    });
  });
});
