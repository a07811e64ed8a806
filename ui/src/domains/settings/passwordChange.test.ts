import { describe, expect, it, vi } from "vitest";
import { changePassword, CurrentPasswordRejectedError, passwordFormErrors, type PasswordAuth } from "./passwordChange";

describe("passwordFormErrors", () => {
  it.each([
    ["7 characters with a differing confirmation", "abcdefg", "zzz", { length: "settings.passwordTooShort", mismatch: null }],
    ["8 characters, confirmed", "abcdefgh", "abcdefgh", { length: null, mismatch: null }],
    ["8 characters, not confirmed", "abcdefgh", "abcdefgH", { length: null, mismatch: "settings.passwordMismatch" }],
  ])("%s", (_label, next, confirmation, expected) => {
    expect(passwordFormErrors(next, confirmation)).toEqual(expected);
  });
});

describe("changePassword", () => {
  function auth(options: { email?: string | null; signIn?: unknown; update?: unknown } = {}) {
    const fake = {
      getUser: vi.fn(async () => ({ data: { user: { email: options.email === undefined ? "ana@gym.test" : options.email } }, error: null })),
      signInWithPassword: vi.fn(async () => ({ error: options.signIn ?? null })),
      updateUser: vi.fn(async () => ({ error: options.update ?? null })),
    };
    return fake satisfies PasswordAuth;
  }

  it("checks the current password with the account's own e-mail before setting the new one", async () => {
    const fake = auth();
    await changePassword(fake, "old-secret", "new-secret");
    expect(fake.signInWithPassword).toHaveBeenCalledWith({ email: "ana@gym.test", password: "old-secret" });
    expect(fake.updateUser).toHaveBeenCalledWith({ password: "new-secret" });
  });

  it.each([
    ["a wrong current password", { signIn: { message: "Invalid login credentials" } }],
    ["an account without e-mail", { email: null }],
  ])("changes nothing for %s", async (_label, options) => {
    const fake = auth(options);
    await expect(changePassword(fake, "guess", "new-secret")).rejects.toBeInstanceOf(CurrentPasswordRejectedError);
    expect(fake.updateUser).not.toHaveBeenCalled();
  });

  it("passes the service's refusal of the new password on", async () => {
    const refusal = { code: "weak_password", message: "Password should be at least 8 characters." };
    await expect(changePassword(auth({ update: refusal }), "old-secret", "new-secret")).rejects.toBe(refusal);
  });
});
