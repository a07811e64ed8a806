/** Which of the root's screens applies to the current session, profile and gym state. */

export type RootScreen =
  | "spinner"
  | "signedOut"
  | "profileLoadFailed"
  | "registration"
  | "gymLoading"
  | "acceptInvite"
  | "gym"
  | "gymContextFailed"
  | "createGym";

export interface RootScreenInput {
  isLoading: boolean;
  isAuthenticated: boolean;
  hasSessionUser: boolean;
  profile: { role?: string | null } | null;
  gymLoaded: boolean;
  hasGym: boolean;
  hasPendingInvite: boolean;
  /** The gym context could not be read; the user may well have a gym. */
  gymLoadFailed: boolean;
}

export function selectRootScreen(input: RootScreenInput): RootScreen {
  if (input.isLoading) return "spinner";
  if (!input.isAuthenticated || !input.hasSessionUser) return "signedOut";
  if (!input.profile) return "profileLoadFailed";
  if (!input.profile.role) return "registration";
  if (!input.gymLoaded) return "gymLoading";
  if (input.hasPendingInvite && !input.hasGym) return "acceptInvite";
  if (input.hasGym) return "gym";
  if (input.gymLoadFailed) return "gymContextFailed";
  return "createGym";
}
