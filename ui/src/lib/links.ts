import { invoke } from "../native/invoke";

const DEFAULT_WEBSITE_ORIGIN = "https://www.korvanegym.com";

/** The public website's origin (legal pages, invitation links); a build-time setting. */
export const websiteOrigin: string = (import.meta.env.VITE_WEBSITE_ORIGIN ?? "").trim() || DEFAULT_WEBSITE_ORIGIN;

/** Opens the URL in the system browser; where the host cannot, in a new window of the web view. */
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke("plugin:shell|open", { path: url });
  } catch {
    window.open(url, "_blank", "noopener,noreferrer");
  }
}

function languageSegment(language: string): string {
  const base = language.trim().toLowerCase().split(/[-_.]/)[0];
  if (base === "es") return "";
  if (base === "it") return "/it";
  return "/en";
}

/** Address of a page of the public website; Spanish pages carry no language segment. */
export function websiteUrl(page: string, language: string, origin?: string | null): string {
  const given = origin?.trim();
  const base = (given ? given : websiteOrigin).replace(/\/+$/, "");
  return `${base}${languageSegment(language)}/${page}`;
}
