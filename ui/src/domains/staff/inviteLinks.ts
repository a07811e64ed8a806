/** The invitation link and the language it opens in. */
import { websiteOrigin } from "../../lib/links";

export type InviteLocale = "en" | "es" | "it";

export function inviteLocale(language: string | null | undefined): InviteLocale {
  const base = (language ?? "").split("-")[0] || "en";
  return base === "es" || base === "it" ? base : "en";
}

/** Spanish pages carry no language segment on the website. */
export function inviteUrl(token: string, locale: InviteLocale, origin: string = websiteOrigin): string {
  const segment = locale === "es" ? "" : `/${locale}`;
  return `${origin.replace(/\/+$/, "")}${segment}/invite/${encodeURIComponent(token)}`;
}
