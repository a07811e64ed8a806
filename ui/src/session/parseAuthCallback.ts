export type ParsedAuthCallback =
  | { kind: "error"; error: string; description?: string }
  | { kind: "code"; code: string };

function parse(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

const withoutTrailingSlashes = (path: string) => path.replace(/\/+$/, "");

/** Reads a deep link addressed to the sign-in callback; anything else answers null. */
export function parseAuthCallback(url: string, callback: string): ParsedAuthCallback | null {
  const received = parse(url);
  const expected = parse(callback);
  if (!received || !expected) return null;
  if (
    received.protocol !== expected.protocol ||
    received.host !== expected.host ||
    withoutTrailingSlashes(received.pathname) !== withoutTrailingSlashes(expected.pathname)
  ) {
    return null;
  }
  // Providers put their answer in the query or the fragment; the query wins where both speak.
  const params = new URLSearchParams(received.search);
  for (const [key, value] of new URLSearchParams(received.hash.replace(/^#/, ""))) {
    if (!params.has(key)) params.set(key, value);
  }
  const error = params.get("error") ?? params.get("error_code");
  if (error !== null) {
    const description = params.get("error_description");
    return description === null ? { kind: "error", error } : { kind: "error", error, description };
  }
  const code = params.get("code");
  return code === null ? null : { kind: "code", code };
}
