import type { AuthChangeEvent, SupabaseClient } from "@supabase/supabase-js";
import { createClient } from "@supabase/supabase-js";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ANON_KEY, BACKEND_URL, ScriptedBackend, fakeJwt, gate, until, type RecordedRequest } from "../../test/scriptedBackend";
import { createOAuthRunClient } from "../backend/oauthClient";
import { OAuthExchangeError, createOAuthSignIn, type OAuthNotice, type OAuthSignInDeps } from "./oauthSignIn";

const IDENTIFIER = "com.bramblewicks.korvane.gym.desktop";
const CALLBACK = `${IDENTIFIER}://auth/callback`;
const USER = { id: "cccccccc-0000-4000-8000-000000000003", email: "carla@gym.test" };

function sessionBody() {
  const exp = 4_102_444_800;
  return {
    access_token: fakeJwt({ sub: USER.id, email: USER.email, role: "authenticated", aud: "authenticated", exp }),
    refresh_token: "refresh-oauth",
    expires_in: 3600,
    expires_at: exp,
    token_type: "bearer",
    user: { ...USER, aud: "authenticated", role: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-01-01T00:00:00Z" },
  };
}

const isPkceExchange = (r: RecordedRequest) => r.path === "/auth/v1/token" && r.query.get("grant_type") === "pkce";
const codeOf = (r: RecordedRequest) => (r.body as { auth_code: string }).auth_code;
const rejected = { status: 400, body: { code: "flow_state_not_found", error_code: "flow_state_not_found", msg: "invalid flow state, no valid flow state found" } };

class Browser {
  opened: string[] = [];
  private emit: ((payload: unknown) => void) | null = null;
  listening = false;
  unlistened = 0;

  listen = async (onPayload: (payload: unknown) => void) => {
    this.emit = onPayload;
    this.listening = true;
    return async () => {
      this.listening = false;
      this.unlistened += 1;
    };
  };

  open = async (url: string) => {
    this.opened.push(url);
  };

  /** The operating system hands a link to the program. */
  deliver(...urls: string[]) {
    this.emit?.(urls);
  }
}

function setup(overrides: Partial<OAuthSignInDeps> = {}) {
  const server = new ScriptedBackend();
  server.user = USER;
  const browser = new Browser();
  const main: SupabaseClient = createClient(BACKEND_URL, ANON_KEY, {
    auth: { autoRefreshToken: false, persistSession: false, detectSessionInUrl: false },
    global: { fetch: server.fetch },
  });
  const events: AuthChangeEvent[] = [];
  main.auth.onAuthStateChange((event) => {
    events.push(event);
  });
  const run = createOAuthSignIn({
    appIdentifier: async () => IDENTIFIER,
    listenDeepLinks: browser.listen,
    createClient: () => createOAuthRunClient({ url: BACKEND_URL, anonKey: ANON_KEY, fetch: server.fetch }),
    openUrl: browser.open,
    backend: main,
    ...overrides,
  });
  const session = async () => (await main.auth.getSession()).data.session;
  return { server, browser, main, events, run, session };
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

describe("runOAuthSignIn", () => {
  it("opens the provider page in the browser and signs in with the code of the deep link", async () => {
    const { server, browser, run, session } = setup();
    server.on(isPkceExchange, () => ({ status: 200, body: sessionBody() }));
    const onSignedIn = vi.fn();
    const result = run("google", { onSignedIn });
    await until(() => expect(browser.opened).toHaveLength(1));
    const authorize = new URL(browser.opened[0]);
    expect(authorize.pathname).toBe("/auth/v1/authorize");
    expect(authorize.searchParams.get("provider")).toBe("google");
    expect(authorize.searchParams.get("redirect_to")).toBe(CALLBACK);
    expect(authorize.searchParams.get("code_challenge")).toBeTruthy();

    browser.deliver(`${IDENTIFIER}://elsewhere?code=ignored`, `${CALLBACK}?code=good`, `${CALLBACK}?code=good`);
    await expect(result).resolves.toBe("signed-in");
    expect(server.requests.filter(isPkceExchange).map(codeOf)).toEqual(["good"]);
    expect((await session())?.access_token).toBe(sessionBody().access_token);
    expect(onSignedIn).toHaveBeenCalledOnce();
    expect(browser.unlistened).toBe(1);
  });

  it("exchanges a second code after a rejected one with the same proof-key verifier", async () => {
    const { server, browser, run, session } = setup();
    server.on(isPkceExchange, (r) => (codeOf(r) === "spent" ? rejected : { status: 200, body: sessionBody() }));
    const notices: OAuthNotice[] = [];
    const result = run("apple", { onNotice: (n) => notices.push(n) });
    await until(() => expect(browser.opened).toHaveLength(1));
    const challengeSent = new URL(browser.opened[0]).searchParams.get("code_challenge");
    expect(challengeSent).toBeTruthy();
    browser.deliver(`${CALLBACK}?code=spent`);
    await until(() => expect(notices).toEqual([{ kind: "code-rejected" }]));
    browser.deliver(`${CALLBACK}#code=fresh`);
    await expect(result).resolves.toBe("signed-in");
    const verifiers = server.requests.filter(isPkceExchange).map((r) => (r.body as { code_verifier: string }).code_verifier);
    expect(verifiers).toHaveLength(2);
    expect(verifiers[0]).toBeTruthy();
    expect(verifiers[1]).toBe(verifiers[0]);
    expect(await session()).not.toBeNull();
  });

  it("waits on after a provider error and fails with it when no good callback comes", async () => {
    const { browser, run } = setup({ signInTimeoutMs: 50 });
    const notices: OAuthNotice[] = [];
    const result = run("google", { onNotice: (n) => notices.push(n) });
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=x#error=access_denied&error_description=User%20cancelled`);
    await expect(result).rejects.toThrow("User cancelled");
    expect(notices).toEqual([{ kind: "provider-error", error: "access_denied", description: "User cancelled" }]);
  });

  it("fails with the rejection when the time runs out after a rejected code", async () => {
    const { server, browser, run } = setup({ signInTimeoutMs: 50 });
    server.on(isPkceExchange, () => rejected);
    const result = run("google");
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=spent`);
    const failure = await result.catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(OAuthExchangeError);
    expect(failure).toMatchObject({ reason: "rejected", message: "oauth code exchange rejected" });
    expect((failure as Error).cause).toMatchObject({ name: "AuthApiError", status: 400 });
  });

  it("ends timed-out without any callback, and stops listening", async () => {
    const { browser, run } = setup({ signInTimeoutMs: 20 });
    await expect(run("google")).resolves.toBe("timed-out");
    expect(browser.listening).toBe(false);
  });

  it("fails on an exchange that takes too long", async () => {
    const { server, browser, run } = setup({ exchangeTimeoutMs: 20 });
    server.on(isPkceExchange, () => new Promise(() => undefined));
    const result = run("google");
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=slow`);
    await expect(result).rejects.toMatchObject({ name: "OAuthExchangeError", reason: "timeout" });
  });

  it("fails on a server error of the exchange", async () => {
    const { server, browser, run } = setup();
    server.on(isPkceExchange, () => ({ status: 500, body: { code: "unexpected_failure", msg: "Database error" } }));
    const result = run("google");
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=x`);
    await expect(result).rejects.toMatchObject({ status: 500 });
  });
});

describe("cancelling a provider sign-in", () => {
  it("does nothing when already cancelled", async () => {
    const { browser, run } = setup();
    await expect(run("google", { signal: AbortSignal.abort() })).resolves.toBe("dismissed");
    expect(browser.opened).toEqual([]);
  });

  it("leaves no session when cancelled during the exchange", async () => {
    const { server, browser, run, session, events } = setup();
    const held = gate<{ status: number; body: unknown }>();
    server.on(isPkceExchange, () => held.promise);
    const controller = new AbortController();
    const result = run("google", { signal: controller.signal });
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=x`);
    await until(() => expect(server.requests.some(isPkceExchange)).toBe(true));
    controller.abort();
    held.open({ status: 200, body: sessionBody() });
    await expect(result).resolves.toBe("dismissed");
    expect(await session()).toBeNull();
    expect(events).not.toContain("SIGNED_IN");
  });

  it("hands no tokens over when cancelled as the exchange answers", async () => {
    const controller = new AbortController();
    const server = new ScriptedBackend();
    const { browser, run, session, events } = setup({
      createClient: () => {
        const client = createOAuthRunClient({ url: BACKEND_URL, anonKey: ANON_KEY, fetch: server.fetch });
        const exchange = client.auth.exchangeCodeForSession.bind(client.auth);
        client.auth.exchangeCodeForSession = async (code) => {
          const answer = await exchange(code);
          controller.abort();
          return answer;
        };
        return client;
      },
    });
    server.on(isPkceExchange, () => ({ status: 200, body: sessionBody() }));
    const result = run("google", { signal: controller.signal });
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=x`);
    await expect(result).resolves.toBe("dismissed");
    expect(await session()).toBeNull();
    expect(events).not.toContain("SIGNED_IN");
  });

  it("signs the device out again when cancelled while the session was being set", async () => {
    const controller = new AbortController();
    const { server, browser, main, run, session } = setup();
    server.on(isPkceExchange, () => ({ status: 200, body: sessionBody() }));
    const setSession = main.auth.setSession.bind(main.auth);
    main.auth.setSession = async (tokens) => {
      const answer = await setSession(tokens);
      controller.abort();
      return answer;
    };
    const result = run("google", { signal: controller.signal });
    await until(() => expect(browser.opened).toHaveLength(1));
    browser.deliver(`${CALLBACK}?code=x`);
    await expect(result).resolves.toBe("dismissed");
    expect(await session()).toBeNull();
    const logout = server.requests.find((r) => r.path === "/auth/v1/logout");
    expect(logout?.query.get("scope")).toBe("local");
  });
});
