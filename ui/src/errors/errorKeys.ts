export type ErrorMessageKey =
  | "errors.network"
  | "errors.invalidCredentials"
  | "errors.alreadyRegistered"
  | "errors.emailNotConfirmed"
  | "errors.rateLimit"
  | "errors.generic";

const RULES: ReadonlyArray<[ReadonlyArray<string>, ErrorMessageKey]> = [
  [["failed to fetch", "network request failed", "networkerror", "fetch failed"], "errors.network"],
  [["invalid login credentials"], "errors.invalidCredentials"],
  [["user already registered", "already been registered"], "errors.alreadyRegistered"],
  [["email not confirmed"], "errors.emailNotConfirmed"],
  [["for security purposes", "rate limit", "too many requests"], "errors.rateLimit"],
];

export function messageText(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return "";
}

/** The errors key for the texts of the authentication service and the network layer. */
export function errorKeyFromMessage(error: unknown): ErrorMessageKey {
  const text = messageText(error).toLowerCase();
  if (text === "") return "errors.generic";
  for (const [needles, key] of RULES) {
    if (needles.some((needle) => text.includes(needle))) return key;
  }
  return "errors.generic";
}
