/** Shared join codes: six characters that cannot be misread (no 0, 1, I or O). */

export const INVITE_CODE_LENGTH = 6;
export const INVITE_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

export interface InviteCode {
  id: string;
  gymId: string;
  code: string;
  createdBy: string;
  expiresAt: string;
  maxUses: number | null;
  currentUses: number;
  createdAt: string;
}

/** 256 is a multiple of the alphabet's 32 characters, so each character is equally likely. */
export function randomJoinCode(random: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  const bytes = random(new Uint8Array(INVITE_CODE_LENGTH));
  return Array.from(bytes, (byte) => INVITE_CODE_ALPHABET[byte % INVITE_CODE_ALPHABET.length]).join("");
}
