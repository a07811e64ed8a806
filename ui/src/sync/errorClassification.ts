/** How a refused push counts towards giving a row up, by the error's SQLSTATE. */

export type PushErrorKind = "data" | "permission" | "uncounted";

const SQLSTATE = /^[0-9A-Z]{5}$/;

export function sqlStateOf(error: unknown): string | null {
  if (typeof error !== "object" || error === null) return null;
  const code = (error as { code?: unknown }).code;
  if (typeof code !== "string") return null;
  const normalised = code.trim().toUpperCase();
  return normalised === "" ? null : normalised;
}

export function classifyPushError(error: unknown): PushErrorKind {
  const code = sqlStateOf(error);
  if (code === null) return "uncounted";
  if (SQLSTATE.test(code) && (code.startsWith("22") || code === "23502")) return "data";
  if (code === "42501") return "permission";
  return "uncounted";
}
