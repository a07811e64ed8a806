/** Which exercise video addresses are used: only absolute http(s) addresses, never other schemes. */

/** The trimmed address when it is an absolute http or https URL with a host, else null. */
export function safeVideoUrl(value: string | null | undefined): string | null {
  const text = typeof value === "string" ? value.trim() : "";
  if (text === "") return null;
  try {
    const url = new URL(text);
    if ((url.protocol !== "http:" && url.protocol !== "https:") || url.hostname === "") return null;
    return url.href;
  } catch {
    return null;
  }
}

/** True for an empty field or a usable address. */
export function isAcceptableVideoField(value: string): boolean {
  return value.trim() === "" || safeVideoUrl(value) !== null;
}
