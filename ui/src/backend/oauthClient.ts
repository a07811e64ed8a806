import { createClient, type SupabaseClient, type SupportedStorage } from "@supabase/supabase-js";
import { backendAnonKey, backendUrl } from "./backendConfig";

const VERIFIER_SUFFIX = "-code-verifier";

/**
 * Storage of one provider sign-in. The client library drops the proof-key verifier after every
 * exchange, also a refused one; kept here, a second code from the browser can still be exchanged.
 */
export function signInRunStorage(): SupportedStorage {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => {
      items.set(key, value);
    },
    removeItem: (key) => {
      if (!key.endsWith(VERIFIER_SUFFIX)) items.delete(key);
    },
  };
}

export interface OAuthRunClientSettings {
  url?: string;
  anonKey?: string;
  fetch?: typeof fetch;
}

let runs = 0;

/**
 * The throw-away PKCE client of one provider sign-in. Its session lives only in the run's own
 * memory storage (nothing reaches the web view's storage) and is never refreshed.
 */
export function createOAuthRunClient(settings: OAuthRunClientSettings = {}): SupabaseClient {
  runs += 1;
  return createClient(settings.url ?? backendUrl, (settings.anonKey ?? backendAnonKey) || "anon-key-not-configured", {
    auth: {
      flowType: "pkce",
      autoRefreshToken: false,
      persistSession: true,
      storage: signInRunStorage(),
      storageKey: `korvane-oauth-sign-in-${runs}`,
      detectSessionInUrl: false,
    },
    global: settings.fetch ? { fetch: settings.fetch } : undefined,
  });
}
