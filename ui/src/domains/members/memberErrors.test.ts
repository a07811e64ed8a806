import { describe, expect, it } from "vitest";
import { supportedLanguages, translationTables } from "../../i18n";
import { DuesRefusalError, JoinRequestRefusalError, duesPaymentRefusalKey } from "./memberErrors";

function lookup(table: Record<string, unknown>, key: string): unknown {
  return key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], table);
}

describe("duesPaymentRefusalKey", () => {
  it.each([
    [new DuesRefusalError("dues_plan_missing"), "members.errors.duesPlanMissing"],
    [new DuesRefusalError("dues_plan_paused"), "members.errors.duesPlanPaused"],
    [new DuesRefusalError("dues_plan_removal_syncing"), null],
    [new JoinRequestRefusalError("membership_not_pending", null), null],
    [new Error("network down"), null],
    ["dues_plan_paused", "members.errors.duesPlanPaused"],
    [undefined, null],
  ])("maps %o to %s", (error, key) => {
    expect(duesPaymentRefusalKey(error)).toBe(key);
  });

  it.each(supportedLanguages)("has both refusal texts in %s", (lang) => {
    for (const key of ["members.errors.duesPlanMissing", "members.errors.duesPlanPaused"]) {
      expect(typeof lookup(translationTables[lang], key), `${lang}: ${key}`).toBe("string");
    }
  });

  it("names errors after their class and keeps the exact refusal text as the message", () => {
    const error = new DuesRefusalError("dues_cycle_start_after_paid_through");
    expect([error.name, error.message, error.code]).toEqual(["DuesRefusalError", "dues_cycle_start_after_paid_through", "dues_cycle_start_after_paid_through"]);
  });
});
