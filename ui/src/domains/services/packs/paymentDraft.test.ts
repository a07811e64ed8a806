// What the payment dialog opens with and what its Register button sends or refuses.
import { describe, expect, it } from "vitest";
import { defaultPaymentCategory, paymentSubmission } from "./paymentDraft";

describe("defaultPaymentCategory", () => {
  it.each([
    [[{ id: "a", name: "Shop", isDefault: true }, { id: "b", name: "Services", isDefault: true }], "b"],
    [[{ id: "a", name: "Shop", isDefault: true }, { id: "b", name: "Services", isDefault: false }], "a"],
    [[], null],
  ])("in %j is %s", (categories, expected) => {
    expect(defaultPaymentCategory(categories)).toBe(expected);
  });
});

describe("paymentSubmission", () => {
  const today = "2026-10-10";
  const owner = { role: "owner", today, price: 40, amountText: "35,50", categoryId: "cat", paidOn: today };
  const practitioner = { ...owner, role: "practitioner", amountText: "40", categoryId: null };

  it.each([
    ["an owner's typed amount with a comma", owner, { ok: true, payment: { amount: 35.5, categoryId: "cat", paidOn: today } }],
    ["an owner without a category", { ...owner, categoryId: null }, { ok: false, errorKey: "services.payment.categoryRequired" }],
    ["an empty amount", { ...owner, amountText: "" }, { ok: false, refusal: "empty" }],
    ["a zero amount", { ...owner, amountText: "0" }, { ok: false, refusal: "notPositive" }],
    ["an ambiguous amount", { ...owner, amountText: "12,500" }, { ok: false, refusal: "ambiguous" }],
    ["the pre-filled price of an older sub-cent price", { ...owner, price: 40.125, amountText: "40.1250" }, { ok: true, payment: { amount: 40.125, categoryId: "cat", paidOn: today } }],
    ["a practitioner at the session price", practitioner, { ok: true, payment: { amount: 40, categoryId: null, paidOn: today } }],
    ["a practitioner off the price", { ...practitioner, amountText: "39" }, { ok: false, errorKey: "services.payment.practitionerAmount" }],
    ["a practitioner dating it 8 days back", { ...practitioner, paidOn: "2026-10-02" }, { ok: false, errorKey: "services.payment.practitionerDate" }],
  ])("%s", (_label, input, expected) => {
    expect(paymentSubmission(input)).toEqual(expected);
  });
});
