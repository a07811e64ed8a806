/** The password change: the form's checks, the check of the current password, and the change itself. */
import { MIN_PASSWORD_LENGTH } from "../../session/screens/Register";

export interface PasswordFormErrors {
  length: string | null;
  mismatch: string | null;
}

/** The length error wins: a mismatch is only reported for a password long enough to take. */
export function passwordFormErrors(newPassword: string, confirmation: string): PasswordFormErrors {
  if (newPassword.length < MIN_PASSWORD_LENGTH) return { length: "settings.passwordTooShort", mismatch: null };
  return { length: null, mismatch: newPassword !== confirmation ? "settings.passwordMismatch" : null };
}

interface AuthAnswer {
  error: unknown;
}

export interface PasswordAuth {
  getUser(): Promise<{ data: { user: { email?: string | null } | null }; error: unknown }>;
  signInWithPassword(credentials: { email: string; password: string }): Promise<AuthAnswer>;
  updateUser(attributes: { password: string }): Promise<AuthAnswer>;
}

/** The typed current password did not sign the user in (or the account has no e-mail); nothing was changed. */
export class CurrentPasswordRejectedError extends Error {
  constructor() {
    super("the current password could not be verified");
    this.name = "CurrentPasswordRejectedError";
  }
}

export async function changePassword(auth: PasswordAuth, currentPassword: string, newPassword: string): Promise<void> {
  const { data, error: userError } = await auth.getUser();
  const email = data.user?.email;
  if (userError || !email) throw new CurrentPasswordRejectedError();
  const verified = await auth.signInWithPassword({ email, password: currentPassword });
  if (verified.error) throw new CurrentPasswordRejectedError();
  const { error } = await auth.updateUser({ password: newPassword });
  if (error) throw error;
}
