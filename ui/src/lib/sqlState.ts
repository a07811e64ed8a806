/** The SQLSTATE a backend error carries, normalised; null when it carries none. */
export function sqlStateOf(error: unknown): string | null {
  if (typeof error !== "object" || error === null) return null;
  const code = (error as { code?: unknown }).code;
  if (typeof code !== "string") return null;
  const normalised = code.trim().toUpperCase();
  return normalised === "" ? null : normalised;
}
