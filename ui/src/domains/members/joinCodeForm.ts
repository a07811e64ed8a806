/** The join-code dialog's fields: what they must hold, and when the code they describe expires. */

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

function numberOf(text: string): number {
  return text.trim() === "" ? Number.NaN : Number(text);
}

export function readJoinCodeFields(fields: JoinCodeFields, now: Date): JoinCodeRequest {
  const errors: JoinCodeFieldErrors = {};
  const days = numberOf(fields.daysValid);
  // The fraction is dropped, so "0.5" would make a code that is already expired.
  const expiresAt = Number.isFinite(days) && Math.trunc(days) >= 1 ? joinCodeExpiry(now, days) : null;
  if (!expiresAt || !Number.isFinite(expiresAt.getTime())) errors.daysValid = "clients.invite.invalidDays";
  const maxText = fields.maxUses.trim();
  const max = maxText === "" ? null : Number(maxText);
  if (max !== null && !(Number.isInteger(max) && max > 0 && max <= MAX_JOIN_CODE_USES)) {
    errors.maxUses = "clients.invite.invalidMaxUses";
  }
  if (errors.daysValid || errors.maxUses || !expiresAt) return { ok: false, errors };
  return { ok: true, expiresAt, maxUses: max };
}
