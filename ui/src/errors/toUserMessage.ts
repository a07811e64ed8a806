import { i18n } from "../i18n";
import { SERVICE_ERROR_MESSAGE_KEYS, serviceErrorCode } from "../lib/serviceErrors";
import { authRefusalKey, errorKeyFromMessage } from "./errorKeys";
import { isKnownUserMessage } from "./userMessages";

export const MAX_USER_MESSAGE_LENGTH = 160;

export const TECHNICAL_MESSAGE_PATTERN =
  /Failed query|\b(?:select|insert|update|delete)\b|TypeError|undefined|null is not|fetch failed|NetworkError|sqlite|drizzle|PGRST|row-level security|violates|Edge Function/i;

const SERVICES_VALIDATION_KEY = /^services\.validation\.[A-Za-z]+$/;

function errorName(error: unknown): string | undefined {
  if (typeof error !== "object" || error === null) return undefined;
  const name = (error as { name?: unknown }).name;
  return typeof name === "string" ? name : undefined;
}

function rawMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "";
}

function keyFor(error: unknown): string | null {
  switch (errorName(error)) {
    case "LocalDataNotReadyError":
      return "errors.deviceNotReady";
    case "DuplicateFinanceCategoryNameError":
      return "finances.category.nameTaken";
    case "ServicePaymentRuleError":
      return (error as { field?: unknown }).field === "amount"
        ? "services.payment.practitionerAmount"
        : "services.payment.practitionerDate";
  }
  const code = serviceErrorCode(error);
  if (code !== null) return SERVICE_ERROR_MESSAGE_KEYS[code];
  const authKey = authRefusalKey(error);
  if (authKey !== null) return authKey;
  const key = errorKeyFromMessage(error);
  return key === "errors.generic" ? null : key;
}

/** A key missing from the tables would show as its own dotted path, so it falls back to the generic text. */
function translateKnown(key: string): string {
  return i18n.exists(key) ? i18n.t(key) : i18n.t("errors.generic");
}

function messageFor(error: unknown): string {
  const key = keyFor(error);
  if (key !== null) return translateKnown(key);
  const raw = rawMessage(error);
  if (SERVICES_VALIDATION_KEY.test(raw)) return translateKnown(raw);
  if (raw === "" || raw.length > MAX_USER_MESSAGE_LENGTH || TECHNICAL_MESSAGE_PATTERN.test(raw)) {
    return i18n.t("errors.generic");
  }
  // Only the application's own user-facing sentences pass; "JWT expired" or "x is not a function" do not.
  return isKnownUserMessage(raw) ? raw : i18n.t("errors.generic");
}

/** One translated sentence for any failure; technical text never reaches the screen. */
export function toUserMessage(error: unknown): string {
  console.error("[errors] original error:", error);
  try {
    return messageFor(error);
  } catch {
    return i18n.t("errors.generic");
  }
}
