import { describe, expect, it, vi } from "vitest";
import { translationTables } from "../../i18n";
import { AccountDeletionOfflineError, AccountOwnsGymError, confirmationWordMatches, deleteOwnAccount } from "./accountDeletion";

const wordOf = (language: keyof typeof translationTables) =>
  (translationTables[language].settings as Record<string, string>).deleteAccountIrreversible;

describe("the confirmation word", () => {
  it.each([
    ["en", "DELETE"],
    ["es", "ELIMINAR"],
    ["it", "ELIMINA"],
  ] as const)("in %s is %s, and the prompt names it", (language, word) => {
    expect(wordOf(language)).toBe(word);
    expect((translationTables[language].settings as Record<string, string>).deleteAccountConfirm).toContain(word);
  });

  it.each([
    ["the word itself", "ELIMINAR", "ELIMINAR", true],
    ["lower case with blanks around it", "  eliminar ", "ELIMINAR", true],
    ["the English word in a Spanish UI", "DELETE", "ELIMINAR", false],
    ["the Italian word in a Spanish UI (a prefix)", "ELIMINA", "ELIMINAR", false],
    ["a blank inside", "DEL ETE", "DELETE", false],
    ["nothing", "", "DELETE", false],
    ["nothing against a missing word", "", "", false],
  ])("%s: %j against %j", (_label, typed, word, matches) => {
    expect(confirmationWordMatches(typed, word)).toBe(matches);
  });
});

describe("deleteOwnAccount", () => {
  const deps = (error: unknown, online = true) => ({ rpc: vi.fn(async () => ({ error })), isOnline: () => online });

  it("calls nothing while offline", async () => {
    const offline = deps(null, false);
    await expect(deleteOwnAccount(offline)).rejects.toBeInstanceOf(AccountDeletionOfflineError);
    expect(offline.rpc).not.toHaveBeenCalled();
  });

  it.each([
    ["the owner refusal by its code", { code: "23503", message: "update or delete violates a constraint" }, AccountOwnsGymError],
    ["the owner refusal by its words, whatever the code", { code: "P0001", message: "Transfer or close your gyms first" }, AccountOwnsGymError],
    ["a refusal that mentions gyms otherwise", { code: "P0001", message: "your gyms could not be read" }, null],
    ["a permission refusal", { code: "42501", message: "denied" }, null],
  ])("tells %s apart", async (_label, error, expected) => {
    const failure = await deleteOwnAccount(deps(error)).catch((thrown: unknown) => thrown);
    if (expected) expect(failure).toBeInstanceOf(expected);
    else expect(failure).toBe(error);
  });

  it("answers nothing on success", async () => {
    const ok = deps(null);
    await expect(deleteOwnAccount(ok)).resolves.toBeUndefined();
    expect(ok.rpc).toHaveBeenCalledWith("delete_account");
  });
});
