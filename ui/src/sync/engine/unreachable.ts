/** Whether a failed cycle failed because the backend could not be reached (as opposed to refusing or erring). */
import { SyncStepTimeoutError } from "./cycleBudget";

const NETWORK_TEXT = /failed to fetch|fetch failed|network ?error|network request failed|load failed|could not connect|connection refused/i;

function textOf(error: object, name: string): string {
  const value = (error as Record<string, unknown>)[name];
  return typeof value === "string" ? value : "";
}

export function isBackendUnreachable(error: unknown): boolean {
  if (error instanceof SyncStepTimeoutError) return error.step === "supabase.auth.getUser";
  if (typeof error !== "object" || error === null) return false;
  // The auth client's name for a request that got no answer (status 0) or a gateway's "server down".
  if (textOf(error, "name") === "AuthRetryableFetchError") {
    const status = (error as { status?: unknown }).status;
    return status === 0 || status === 502 || status === 503 || status === 504;
  }
  if (error instanceof TypeError && NETWORK_TEXT.test(error.message)) return true;
  return textOf(error, "name") === "TypeError" && NETWORK_TEXT.test(textOf(error, "message"));
}
