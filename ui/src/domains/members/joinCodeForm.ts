/** The join-code dialog's fields: what they must hold, and when the code they describe expires. */
import { readWholeNumber } from "../../lib/wholeNumber";

export interface JoinCodeFields {
  daysValid: string;
  maxUses: string;
}

export interface JoinCodeFieldErrors {
  daysValid?: string;
  maxUses?: string;
}

export type JoinCodeRequest =
  | { ok: true; expiresAt: Date; maxUses: number | null }
  | { ok: false; errors: JoinCodeFieldErrors };

/** The largest use limit the server's integer column holds. */
export const MAX_JOIN_CODE_USES = 2_147_483_647;

/** The same local time of day, the given whole number of calendar days later (across clock changes too). */
export function joinCodeExpiry(now: Date, days: number): Date {
  const expiry = new Date(now.getTime());
  expiry.setDate(expiry.getDate() + Math.trunc(days));
  return expiry;
}

export function readJoinCodeFields(fields: JoinCodeFields, now: Date): JoinCodeRequest {
  const errors: JoinCodeFieldErrors = {};
  // Whole days only: "1.5" or "1e3" would make a code valid for some other time than the one typed.
  const days = readWholeNumber(fields.daysValid, { min: 1, max: Number.MAX_SAFE_INTEGER });
  const expiresAt = days.ok && days.value !== null ? joinCodeExpiry(now, days.value) : null;
  if (!expiresAt || !Number.isFinite(expiresAt.getTime())) errors.daysValid = "clients.invite.invalidDays";
  const max = readWholeNumber(fields.maxUses, { min: 1, max: MAX_JOIN_CODE_USES }, true);
  if (!max.ok) errors.maxUses = "clients.invite.invalidMaxUses";
  if (errors.daysValid || !max.ok || !expiresAt) return { ok: false, errors };
  return { ok: true, expiresAt, maxUses: max.value };
}
