/** The refusals of invitations: their codes, their texts, and how any failure maps onto them. */

export const INVITE_ERROR_CODES = [
  "NOT_GYM_ADMIN",
  "INVALID_EMAIL",
  "INVALID_INVITE_ROLE",
  "ALREADY_GYM_MEMBER",
  "INVITE_SEND_COOLDOWN",
  "INVITE_SEND_LIMIT",
  "PENDING_STAFF_INVITE",
  "INVITE_EXPIRED",
  "INVITE_ALREADY_USED",
  "INVITE_NOT_FOUND",
  "INVITE_EMAIL_MISMATCH",
] as const;

export type InviteErrorCode = (typeof INVITE_ERROR_CODES)[number];

export const INVITE_ERROR_MESSAGE_KEYS: Readonly<Record<InviteErrorCode, string>> = {
  NOT_GYM_ADMIN: "gymInvites.errors.notGymAdmin",
  INVALID_EMAIL: "gymInvites.errors.invalidEmail",
  INVALID_INVITE_ROLE: "gymInvites.errors.invalidRole",
  ALREADY_GYM_MEMBER: "gymInvites.errors.alreadyMember",
  INVITE_SEND_COOLDOWN: "gymInvites.errors.sendCooldown",
  INVITE_SEND_LIMIT: "gymInvites.errors.sendLimit",
  PENDING_STAFF_INVITE: "gymInvites.errors.pendingStaffInvite",
  INVITE_EXPIRED: "gymInvites.errors.expired",
  INVITE_ALREADY_USED: "gymInvites.errors.alreadyUsed",
  INVITE_NOT_FOUND: "gymInvites.errors.notFound",
  INVITE_EMAIL_MISMATCH: "gymInvites.errors.emailMismatch",
};

/** The refusals the invitation form shows on its e-mail field. */
export const FIELD_INVITE_ERROR_CODES: readonly InviteErrorCode[] = ["INVALID_EMAIL", "ALREADY_GYM_MEMBER"];

export class GymInviteError extends Error {
  readonly code: InviteErrorCode;

  constructor(code: InviteErrorCode, options?: { cause?: unknown }) {
    super(code, options);
    this.name = "GymInviteError";
    this.code = code;
  }
}

function isInviteErrorCode(value: string): value is InviteErrorCode {
  return (INVITE_ERROR_CODES as readonly string[]).includes(value);
}

export function toGymInviteError(error: unknown): GymInviteError | undefined {
  if (error instanceof GymInviteError) return error;
  const message = typeof error === "object" && error !== null ? (error as { message?: unknown }).message : undefined;
  if (typeof message !== "string") return undefined;
  const code = message.trim();
  return isInviteErrorCode(code) ? new GymInviteError(code, { cause: error }) : undefined;
}

export function inviteErrorKey(error: unknown): string {
  const known = toGymInviteError(error);
  if (known) return INVITE_ERROR_MESSAGE_KEYS[known.code];
  console.error("[gymInvites] unmapped failure:", error);
  return "errors.generic";
}

export function isFieldInviteError(error: unknown): boolean {
  const known = toGymInviteError(error);
  return known !== undefined && FIELD_INVITE_ERROR_CODES.includes(known.code);
}
