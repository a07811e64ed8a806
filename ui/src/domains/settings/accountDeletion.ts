/** Deleting the user's own account: the typed confirmation word, and the server call with its refusals. */

/** Blanks around the typed text and letter case do not matter; the word is the one of the UI language. */
export function confirmationWordMatches(typed: string, word: string): boolean {
  return word.trim() !== "" && typed.trim().toUpperCase() === word.trim().toUpperCase();
}

export class AccountDeletionOfflineError extends Error {
  constructor() {
    super("account deletion requires a connection");
    this.name = "AccountDeletionOfflineError";
  }
}

/** The user still owns a gym: it has to be handed over or closed first. */
export class AccountOwnsGymError extends Error {
  constructor() {
    super("the account still owns a gym");
    this.name = "AccountOwnsGymError";
  }
}

// The server refuses the deletion of a gym's owner with a foreign-key-violation code, or says so in words.
const OWNS_GYM_CODE = "23503";
const OWNS_GYM_WORDS = "transfer or close";

function meansOwnsGym(error: unknown): boolean {
  const { code, message } = error as { code?: unknown; message?: unknown };
  return code === OWNS_GYM_CODE || (typeof message === "string" && message.toLowerCase().includes(OWNS_GYM_WORDS));
}

export interface AccountDeletionDeps {
  rpc(fn: "delete_account"): PromiseLike<{ error: unknown }>;
  isOnline(): boolean;
}

export async function deleteOwnAccount(deps: AccountDeletionDeps): Promise<void> {
  if (!deps.isOnline()) throw new AccountDeletionOfflineError();
  const { error } = await deps.rpc("delete_account");
  if (!error) return;
  if (meansOwnsGym(error)) throw new AccountOwnsGymError();
  throw error;
}
