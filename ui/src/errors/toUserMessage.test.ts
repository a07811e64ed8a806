import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthApiError, AuthWeakPasswordError } from "@supabase/supabase-js";
import { i18n } from "../i18n";
import { ServiceError, ServicePaymentRuleError } from "../lib/serviceErrors";
import { errorKeyFromMessage } from "./errorKeys";
import { ProviderSignInError } from "./providerSignInError";
import { toUserMessage } from "./toUserMessage";
import { registerUserMessages } from "./userMessages";

const GENERIC = "Something went wrong. Please try again.";
const SLOT_TAKEN = "That time slot is already taken for this practitioner. Pick another time.";

function named(name: string, message = "x"): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

beforeAll(async () => {
  i18n.addResourceBundle(
    "en",
    "translation",
    {
      services: {
        validation: { individualCapacity: "An individual session seats exactly one patient." },
        payment: { practitionerAmount: "Amount outside the rules.", practitionerDate: "Date outside the rules." },
      },
      finances: { category: { nameTaken: "A category with this name already exists." } },
    },
    true,
    true,
  );
  await i18n.changeLanguage("en");
  registerUserMessages(["Only owners can do that here."]);
});

afterAll(async () => {
  await i18n.changeLanguage("en");
});

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("toUserMessage", () => {
  it.each<[string, unknown, string]>([
    ["device not ready", named("LocalDataNotReadyError"), "We couldn't prepare this device for your account. Please try again."],
    ["duplicate category", named("DuplicateFinanceCategoryNameError"), "A category with this name already exists."],
    ["payment rule on the amount", new ServicePaymentRuleError("amount"), "Amount outside the rules."],
    ["payment rule on the date", new ServicePaymentRuleError("date"), "Date outside the rules."],
    ["service error class", new ServiceError("SLOT_TAKEN"), SLOT_TAKEN],
    ["service code with blanks, as a backend object", { message: "  SLOT_TAKEN " }, SLOT_TAKEN],
    ["overlap refused by the exclusion constraint", { code: "23P01", message: "conflicting key value" }, SLOT_TAKEN],
    ["network failure in any case", new TypeError("FAILED TO FETCH"), "Couldn't reach the server. Check your connection and try again."],
    ["bad credentials as a plain object", { message: "Invalid login credentials" }, "Incorrect email or password."],
    ["rate limited", new Error("For security purposes, you can only request this after 5 seconds"), "Too many attempts. Wait a moment and try again."],
    ["services validation key", new Error("services.validation.individualCapacity"), "An individual session seats exactly one patient."],
    ["services validation key missing from the tables", new Error("services.validation.unknownRule"), GENERIC],
    ["the application's own sentence", new Error("Category not found"), "Category not found"],
    ["a registered sentence", "Only owners can do that here.", "Only owners can do that here."],
    ["a text containing violates", new Error('new row violates row-level security policy for table "gyms"'), GENERIC],
    ["161 characters", new Error("a".repeat(161)), GENERIC],
    ["an empty message", new Error(""), GENERIC],
    ["an object without a message", { code: 42 }, GENERIC],
    ["none", null, GENERIC],
    ["undefined", undefined, GENERIC],
    ["a number", 7, GENERIC],
    // Short, harmless-looking technical texts that no deny-list names.
    ["permission denied", new Error("permission denied for table gym_members"), GENERIC],
    ["expired token", new Error("JWT expired"), GENERIC],
    ["missing relation", new Error('relation "gym_members" does not exist'), GENERIC],
    ["runtime failure", new Error("x is not a function"), GENERIC],
    ["a non-error object's message is not shown raw", { message: "Category not found" }, GENERIC],
  ])("%s", (_name, error, expected) => {
    expect(toUserMessage(error)).toBe(expected);
  });

  it.each<[string, unknown, string]>([
    ["a weak password", new AuthWeakPasswordError("Password should be at least 8 characters.", 422, ["length"]), "errors.weakPassword"],
    ["a weak password by code", new AuthApiError("Password should be at least 8 characters.", 422, "weak_password"), "errors.weakPassword"],
    ["a sign-up without a password", new AuthApiError("Signup requires a valid password", 422, "validation_failed"), "errors.weakPassword"],
    ["a taken address", new AuthApiError("User already registered", 422, "user_already_exists"), "errors.alreadyRegistered"],
    ["a taken address on an e-mail change", new AuthApiError("A user with this email address has already been registered", 422, "email_exists"), "errors.alreadyRegistered"],
    ["a malformed address", new AuthApiError("Unable to validate email address: invalid format", 400, "validation_failed"), "errors.invalidEmail"],
    ["the request rate limit", new AuthApiError("Request rate limit reached", 429, "over_request_rate_limit"), "errors.rateLimit"],
    ["sign-ups switched off", new AuthApiError("Signups not allowed for this instance", 422, "signup_disabled"), "errors.signupDisabled"],
    ["a provider refusal", new ProviderSignInError("access_denied", "The user denied the request"), "errors.providerDenied"],
    ["another provider error", new ProviderSignInError("server_error", "Upstream timeout"), "errors.providerFailed"],
    ["a provider error without a description", new ProviderSignInError("temporarily_unavailable"), "errors.providerFailed"],
  ])("shows the translated refusal for %s", (_name, error, key) => {
    expect(i18n.exists(key)).toBe(true);
    expect(toUserMessage(error)).toBe(i18n.t(key));
  });

  it("keeps an unknown refusal of the authentication service generic", () => {
    expect(toUserMessage(new AuthApiError("invalid JWT: signature is invalid", 403, "bad_jwt"))).toBe(GENERIC);
  });

  it("logs the original error every time", () => {
    const error = new Error("Category not found");
    toUserMessage(error);
    expect(console.error).toHaveBeenCalledWith("[errors] original error:", error);
  });

  it("translates in the language current at the call", async () => {
    await i18n.changeLanguage("it");
    try {
      expect(toUserMessage(new Error("fetch failed"))).toBe(
        "Impossibile raggiungere il server. Controlla la connessione e riprova.",
      );
      expect(toUserMessage(new Error("JWT expired"))).toBe("Qualcosa è andato storto. Riprova.");
    } finally {
      await i18n.changeLanguage("en");
    }
  });

  it("never throws, even on a hostile value", () => {
    const hostile = {
      get message(): string {
        throw new Error("boom");
      },
    };
    expect(toUserMessage(hostile)).toBe(GENERIC);
  });
});

describe("errorKeyFromMessage", () => {
  it.each<[unknown, string]>([
    ["Network request failed", "errors.network"],
    ["NetworkError when attempting to fetch resource.", "errors.network"],
    ["User already registered", "errors.alreadyRegistered"],
    ["A user with this email address has already been registered", "errors.alreadyRegistered"],
    ["Email not confirmed", "errors.emailNotConfirmed"],
    ["email rate limit exceeded", "errors.rateLimit"],
    ["Too Many Requests", "errors.rateLimit"],
    [{ message: "INVALID LOGIN CREDENTIALS" }, "errors.invalidCredentials"],
    [{ message: 3 }, "errors.generic"],
    ["", "errors.generic"],
    ["Category not found", "errors.generic"],
  ])("%j → %s", (error, key) => {
    expect(errorKeyFromMessage(error)).toBe(key);
  });
});
