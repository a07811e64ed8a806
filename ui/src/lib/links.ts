/** Links out of the app: the system browser, and addresses of the public website. */
import { invoke, NativeCommandError } from "../native/invoke";

const DEFAULT_WEBSITE_ORIGIN = "https://www.korvanegym.com";

/** The public website's origin (legal pages, invitation links); a build-time setting. */
export const websiteOrigin: string = (import.meta.env.VITE_WEBSITE_ORIGIN ?? "").trim() || DEFAULT_WEBSITE_ORIGIN;

export type ExternalLinkFailureNotifier = (url: string, error: unknown) => void;

let notifyFailure: ExternalLinkFailureNotifier | null = null;

/** Registered from above (the shell), so a refused address reaches the user; returns the unregister function. */
export function setExternalLinkFailureNotifier(notifier: ExternalLinkFailureNotifier): () => void {
  notifyFailure = notifier;
  return () => {
    if (notifyFailure === notifier) notifyFailure = null;
  };
}

function isHostRefusal(error: unknown): boolean {
  return error instanceof NativeCommandError;
}

/**
 * Opens the URL in the system browser; outside the desktop host, in a new window of the web view.
 * When the host itself refuses (the web view opens no windows there), the registered notifier tells the user.
 */
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke("plugin:shell|open", { path: url });
  } catch (error) {
    if (isHostRefusal(error) && notifyFailure) {
      console.warn("[links] the host could not open an address:", error);
      try {
        notifyFailure(url, error);
      } catch (notifyError) {
        console.error("[links] failure notifier threw", notifyError);
      }
      return;
    }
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
