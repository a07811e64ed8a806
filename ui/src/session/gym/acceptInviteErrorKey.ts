/** The translation key that explains why accepting an invitation failed. */
export function acceptInviteErrorKey(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  if (code === "GYM_NOT_LOADED") return "gym.inviteLoadFailed";
  if (code === "P0002") return "gym.inviteGone";
  return "errors.generic";
}
