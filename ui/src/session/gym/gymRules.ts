/** The rules a gym's name and web slug must meet, and the slug suggested from a name. */

export const reservedGymSlugs: readonly string[] = [
  "admin", "api", "app", "auth", "dashboard", "help", "home", "login", "logout",
  "public", "register", "settings", "signup", "support", "www",
];

export const GYM_NAME_MAX_LENGTH = 100;
export const GYM_SLUG_MAX_LENGTH = 50;
const SLUG_SHAPE = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

export function isValidGymName(name: string): boolean {
  return name.trim().length >= 2;
}

export function isReservedGymSlug(slug: string): boolean {
  return reservedGymSlugs.includes(slug);
}

export function isValidGymSlug(slug: string): boolean {
  return slug.length >= 3 && slug.length <= 60 && SLUG_SHAPE.test(slug) && !isReservedGymSlug(slug);
}

export function slugifyGymName(name: string): string {
  return name
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9 -]/g, "")
    .trim()
    .replace(/ +/g, "-")
    .replace(/-+/g, "-")
    .slice(0, GYM_SLUG_MAX_LENGTH);
}

/**
 * The slug pre-filled from the name; empty when the suggestion would be refused, so the user is
 * never held up by a field they did not type in (the server then derives the slug itself).
 */
export function suggestedGymSlug(name: string): string {
  const slug = slugifyGymName(name);
  return isValidGymSlug(slug) ? slug : "";
}
