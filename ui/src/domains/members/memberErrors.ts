/** Refusals of the member store, each carrying the exact message the screens map to a text. */

export type DuesRefusalCode =
  | "dues_plan_missing"
  | "dues_plan_paused"
  | "dues_plan_removal_syncing"
  | "dues_cycle_start_after_paid_through";

export class DuesRefusalError extends Error {
  readonly code: DuesRefusalCode;

  constructor(code: DuesRefusalCode) {
    super(code);
    this.name = "DuesRefusalError";
    this.code = code;
  }
}

export type JoinRequestRefusalCode = "membership_not_pending" | "membership_not_allowed";

export class JoinRequestRefusalError extends Error {
  readonly code: JoinRequestRefusalCode;
  readonly cause: unknown;

  constructor(code: JoinRequestRefusalCode, cause: unknown) {
    super(code);
    this.name = "JoinRequestRefusalError";
    this.code = code;
    this.cause = cause;
  }
}

export type DuesInputField = "amount" | "currency" | "period" | "cycleStart" | "categoryId" | "transactionDate";

/** Input that no screen should pass; refused before anything is written or queued. */
export class InvalidDuesInputError extends Error {
  readonly field: DuesInputField;

  constructor(field: DuesInputField) {
    super(`invalid dues input: ${field}`);
    this.name = "InvalidDuesInputError";
    this.field = field;
  }
}

const REFUSAL_TEXT_KEYS: Partial<Record<string, string>> = {
  dues_plan_missing: "members.errors.duesPlanMissing",
  dues_plan_paused: "members.errors.duesPlanPaused",
};

/**
 * The translation key of a refused dues payment that has no text elsewhere, or null. The raw
 * codes are not sentences, so the generic error mapper would otherwise hide them.
 */
export function duesPaymentRefusalKey(error: unknown): string | null {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return REFUSAL_TEXT_KEYS[message] ?? null;
}
