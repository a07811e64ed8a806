/** The badge colour of each role on the staff roster. */
import type { BadgeVariant } from "../../components";

export const ROLE_BADGE_VARIANTS: Readonly<Record<string, BadgeVariant>> = {
  owner: "danger",
  admin: "warning",
  trainer: "success",
  practitioner: "success",
  client: "neutral",
};

export function roleBadgeVariant(role: string): BadgeVariant {
  return Object.hasOwn(ROLE_BADGE_VARIANTS, role) ? ROLE_BADGE_VARIANTS[role] : "neutral";
}

/** The roles of a person sorted and joined, as the roster sorts them. */
export function rolesSortText(memberships: readonly { role: string }[]): string {
  return memberships
    .map((m) => m.role)
    .sort()
    .join(",");
}
