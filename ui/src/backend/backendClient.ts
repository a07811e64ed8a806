import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendAnonKey, backendUrl } from "./backendConfig";

// The client library refuses an empty key at construction; a build without a key
// still starts, and every request is then refused by the backend.
const MISSING_KEY_PLACEHOLDER = "anon-key-not-configured";

if (!backendAnonKey) {
  console.warn("[auth] VITE_BACKEND_ANON_KEY is not set; backend requests will be refused");
}

export type BackendClient = SupabaseClient;

export interface BackendClientSettings {
  url: string;
  anonKey: string;
  fetch?: typeof fetch;
}

function keyOrPlaceholder(anonKey: string): string {
  return anonKey || MISSING_KEY_PLACEHOLDER;
}

export function createBackendClient(settings: BackendClientSettings): BackendClient {
  return createClient(settings.url, keyOrPlaceholder(settings.anonKey), {
    auth: {
      autoRefreshToken: true,
      persistSession: true,
      detectSessionInUrl: false,
    },
    global: settings.fetch ? { fetch: settings.fetch } : undefined,
  });
}

export function createOAuthClientFor(settings: BackendClientSettings): BackendClient {
  return createClient(settings.url, keyOrPlaceholder(settings.anonKey), {
    auth: {
      flowType: "pkce",
      autoRefreshToken: false,
      persistSession: false,
      detectSessionInUrl: false,
      // Its own key keeps it apart from the working session's storage.
      storageKey: "korvane-oauth-sign-in",
    },
    global: settings.fetch ? { fetch: settings.fetch } : undefined,
  });
}

export const backendClient: BackendClient = createBackendClient({
  url: backendUrl,
  anonKey: backendAnonKey,
});

export function createOAuthClient(): BackendClient {
  return createOAuthClientFor({ url: backendUrl, anonKey: backendAnonKey });
}
