export type ErrorMessageKey =
  | "errors.network"
  | "errors.invalidCredentials"
  | "errors.alreadyRegistered"
  | "errors.emailNotConfirmed"
  | "errors.rateLimit"
  | "errors.generic";

export type AuthRefusalKey =
  | "errors.invalidCredentials"
  | "errors.alreadyRegistered"
  | "errors.emailNotConfirmed"
  | "errors.rateLimit"
  | "errors.weakPassword"
  | "errors.invalidEmail"
  | "errors.signupDisabled"
  | "errors.providerDenied"
  | "errors.providerFailed";

// The authentication service's refusal codes (the `code` of its error answers).
const AUTH_CODE_KEYS: Readonly<Record<string, AuthRefusalKey>> = {
  invalid_credentials: "errors.invalidCredentials",
  user_already_exists: "errors.alreadyRegistered",
  email_exists: "errors.alreadyRegistered",
  email_not_confirmed: "errors.emailNotConfirmed",
  over_request_rate_limit: "errors.rateLimit",
  over_email_send_rate_limit: "errors.rateLimit",
  weak_password: "errors.weakPassword",
  email_address_invalid: "errors.invalidEmail",
  signup_disabled: "errors.signupDisabled",
};

function textProperty(error: object, name: string): string | undefined {
  const value = (error as Record<string, unknown>)[name];
  return typeof value === "string" ? value : undefined;
}

/** The key for a refusal of the authentication service or of a sign-in provider; null for anything else. */
export function authRefusalKey(error: unknown): AuthRefusalKey | null {
  if (typeof error !== "object" || error === null) return null;
  const name = textProperty(error, "name") ?? "";
  if (name === "ProviderSignInError") {
    return textProperty(error, "providerError") === "access_denied" ? "errors.providerDenied" : "errors.providerFailed";
  }
  if (name === "AuthWeakPasswordError") return "errors.weakPassword";
  if (!name.startsWith("Auth")) return null;
  const code = textProperty(error, "code") ?? "";
  const known = AUTH_CODE_KEYS[code];
  if (known) return known;
  if (code === "validation_failed") {
    const message = (textProperty(error, "message") ?? "").toLowerCase();
    if (message.includes("email")) return "errors.invalidEmail";
    if (message.includes("password")) return "errors.weakPassword";
  }
  return null;
}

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
