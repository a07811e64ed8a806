import type { Provider, SupabaseClient } from "@supabase/supabase-js";
import { invoke } from "../native/invoke";
import { openUrl } from "../native/opener";
import { awaitWithLimit } from "./awaitWithLimit";
import { backendClient } from "../backend/backendClient";
import { listenDeepLinks, type Unlisten } from "./deepLinkEvents";
import { createOAuthRunClient } from "../backend/oauthClient";
import { parseAuthCallback } from "./parseAuthCallback";
import { ProviderSignInError } from "../errors/providerSignInError";

export const OAUTH_PROVIDERS = ["apple", "google"] as const;
export type OAuthProvider = (typeof OAUTH_PROVIDERS)[number];

export const OAUTH_SIGN_IN_TIMEOUT_MS = 300_000;
export const OAUTH_EXCHANGE_TIMEOUT_MS = 30_000;

export type OAuthExchangeFailure = "timeout" | "rejected";

export class OAuthExchangeError extends Error {
  readonly reason: OAuthExchangeFailure;

  constructor(reason: OAuthExchangeFailure, cause?: unknown) {
    super(`oauth code exchange ${reason}`, cause === undefined ? undefined : { cause });
    this.name = "OAuthExchangeError";
    this.reason = reason;
  }
}

export type OAuthNotice = { kind: "provider-error"; error: string; description?: string } | { kind: "code-rejected" };

export type OAuthSignInResult = "signed-in" | "dismissed" | "timed-out";

export interface OAuthSignInOptions {
  signal?: AbortSignal;
  onSignedIn?: () => unknown;
  onNotice?: (notice: OAuthNotice) => void;
}

export interface OAuthSignInDeps {
  appIdentifier(): Promise<string>;
  listenDeepLinks(onPayload: (payload: unknown) => void): Promise<Unlisten>;
  createClient(): SupabaseClient;
  openUrl(url: string): Promise<void>;
  backend: SupabaseClient;
  signInTimeoutMs?: number;
  exchangeTimeoutMs?: number;
}

/** A code the backend refused for what it is (spent, unknown, wrong verifier): the user may try again. */
export function isRejectedCodeError(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const { name, status } = error as { name?: unknown; status?: unknown };
  if (name !== "AuthApiError") return false;
  return status === undefined || status === null || (typeof status === "number" && status >= 400 && status <= 499);
}

export async function authCallbackUrl(appIdentifier: () => Promise<string>): Promise<string> {
  return `${await appIdentifier()}://auth/callback`;
}

type RunEvent = { kind: "url"; url: string } | { kind: "dismissed" } | { kind: "timed-out" };

/** Events from several sources, read one at a time in arrival order. */
class RunQueue {
  private readonly items: RunEvent[] = [];
  private waiting: ((event: RunEvent) => void) | null = null;

  push(event: RunEvent): void {
    const take = this.waiting;
    if (take) {
      this.waiting = null;
      take(event);
    } else {
      this.items.push(event);
    }
  }

  next(): Promise<RunEvent> {
    const first = this.items.shift();
    if (first) return Promise.resolve(first);
    return new Promise((resolve) => {
      this.waiting = resolve;
    });
  }
}

function urlTexts(payload: unknown): string[] {
  const list = Array.isArray(payload) ? payload : [payload];
  return list.filter((value): value is string => typeof value === "string");
}

export function createOAuthSignIn(deps: OAuthSignInDeps) {
  const signInTimeoutMs = deps.signInTimeoutMs ?? OAUTH_SIGN_IN_TIMEOUT_MS;
  const exchangeTimeoutMs = deps.exchangeTimeoutMs ?? OAUTH_EXCHANGE_TIMEOUT_MS;

  return async function runOAuthSignIn(provider: OAuthProvider, options: OAuthSignInOptions = {}): Promise<OAuthSignInResult> {
    const { signal, onSignedIn, onNotice } = options;
    if (signal?.aborted) return "dismissed";

    const queue = new RunQueue();
    let ended = false;
    let unlisten: Unlisten | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onAbort = () => queue.push({ kind: "dismissed" });

    try {
      const callback = await authCallbackUrl(deps.appIdentifier);
      unlisten = await deps.listenDeepLinks((payload) => {
        if (ended) return;
        for (const url of urlTexts(payload)) {
          if (parseAuthCallback(url, callback) !== null) queue.push({ kind: "url", url });
        }
      });

      const client = deps.createClient();
      const { data, error } = await client.auth.signInWithOAuth({
        provider: provider as Provider,
        options: { redirectTo: callback, skipBrowserRedirect: true },
      });
      if (error) throw error;
      if (!data?.url) throw new Error("Supabase returned no authorize URL");
      await deps.openUrl(data.url);

      signal?.addEventListener("abort", onAbort);
      if (signal?.aborted) return "dismissed";
      timer = setTimeout(() => queue.push({ kind: "timed-out" }), signInTimeoutMs);

      const tried = new Set<string>();
      let lastError: Error | null = null;
      for (;;) {
        const event = await queue.next();
        if (event.kind === "timed-out" && lastError) throw lastError;
        if (event.kind !== "url") return event.kind;
        const parsed = parseAuthCallback(event.url, callback);
        if (parsed === null) continue;
        if (parsed.kind === "error") {
          lastError = new ProviderSignInError(parsed.error, parsed.description);
          onNotice?.({ kind: "provider-error", error: parsed.error, description: parsed.description });
          continue;
        }
        if (tried.has(parsed.code)) continue;
        tried.add(parsed.code);

        const exchange = await awaitWithLimit(client.auth.exchangeCodeForSession(parsed.code), signal, exchangeTimeoutMs);
        if (exchange.kind === "aborted") return "dismissed";
        if (exchange.kind === "timeout") throw new OAuthExchangeError("timeout");
        const { data: exchanged, error: exchangeError } = exchange.value;
        if (exchangeError || !exchanged.session) {
          if (exchangeError && isRejectedCodeError(exchangeError)) {
            lastError = new OAuthExchangeError("rejected", exchangeError);
            onNotice?.({ kind: "code-rejected" });
            continue;
          }
          throw exchangeError ?? new Error("OAuth sign-in returned no session");
        }

        // A cancelled sign-in must not hand its tokens over: the session would let the user in.
        if (signal?.aborted) return "dismissed";
        const { error: setError } = await deps.backend.auth.setSession({
          access_token: exchanged.session.access_token,
          refresh_token: exchanged.session.refresh_token,
        });
        if (signal?.aborted) {
          await deps.backend.auth.signOut({ scope: "local" }).catch(() => undefined);
          return "dismissed";
        }
        if (setError) throw setError;
        await onSignedIn?.();
        return "signed-in";
      }
    } finally {
      ended = true;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      if (unlisten) await unlisten().catch(() => undefined);
    }
  };
}

export const runOAuthSignIn = createOAuthSignIn({
  appIdentifier: () => invoke<string>("plugin:app|identifier"),
  listenDeepLinks,
  createClient: () => createOAuthRunClient(),
  openUrl,
  backend: backendClient,
});
