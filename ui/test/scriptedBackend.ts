import { createClient, type SupabaseClient } from "@supabase/supabase-js";

/** One request the official client sent, as the backend would see it. */
export interface RecordedRequest {
  method: string;
  /** Path under the backend URL, e.g. "/rest/v1/gyms". */
  path: string;
  query: URLSearchParams;
  headers: Headers;
  body: unknown;
  signal: AbortSignal | null;
}

export interface ScriptedReply {
  status: number;
  body?: unknown;
}

/** A reply, a reply later (the request stays in flight until it settles), or a transport failure. */
export type Responder = (request: RecordedRequest) => ScriptedReply | Promise<ScriptedReply>;

export const BACKEND_URL = "http://backend.test";

function base64url(value: object): string {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}

export function fakeJwt(claims: Record<string, unknown>): string {
  return `${base64url({ alg: "HS256", typ: "JWT" })}.${base64url(claims)}.c2lnbmF0dXJl`;
}

export const ANON_KEY = fakeJwt({ role: "anon", iss: "test" });

export function postgrestError(code: string | undefined, message: string, status = 400): ScriptedReply {
  return { status, body: { code, message, details: null, hint: null } };
}

function abortError(): Error {
  return new DOMException("The operation was aborted.", "AbortError");
}

/**
 * The backend as the official client reaches it, answered from a script: every request is
 * recorded, then answered by the first matching rule (newest rules first), else with success.
 */
export class ScriptedBackend {
  readonly requests: RecordedRequest[] = [];
  private rules: { match: (r: RecordedRequest) => boolean; respond: Responder; times: number }[] = [];
  user: { id: string; email: string } | null = { id: "user-1", email: "owner@gym.test" };

  readonly fetch: typeof fetch = async (input, init) => {
    const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
    const rawBody = init?.body;
    const request: RecordedRequest = {
      method: (init?.method ?? "GET").toUpperCase(),
      path: url.pathname,
      query: url.searchParams,
      headers: new Headers(init?.headers),
      body: typeof rawBody === "string" && rawBody !== "" ? JSON.parse(rawBody) : undefined,
      signal: init?.signal ?? null,
    };
    this.requests.push(request);
    if (request.signal?.aborted) throw abortError();
    const reply = this.replyFor(request);
    const settled = await Promise.race([
      Promise.resolve(reply),
      new Promise<never>((_, reject) => request.signal?.addEventListener("abort", () => reject(abortError()))),
    ]);
    const headers = new Headers({ "content-type": "application/json" });
    const body = settled.body === undefined || settled.status === 204 ? null : JSON.stringify(settled.body);
    return new Response(body, { status: settled.status, headers });
  };

  /** Answers matching requests with `respond`, `times` times (forever by default). */
  on(match: (r: RecordedRequest) => boolean, respond: Responder, times = Number.POSITIVE_INFINITY): this {
    this.rules.unshift({ match, respond, times });
    return this;
  }

  rpcCalls(): RecordedRequest[] {
    return this.requests.filter((r) => r.path.startsWith("/rest/v1/rpc/"));
  }

  tableWrites(table?: string): RecordedRequest[] {
    return this.requests.filter(
      (r) =>
        r.path.startsWith("/rest/v1/") &&
        !r.path.startsWith("/rest/v1/rpc/") &&
        r.method !== "GET" &&
        (table === undefined || r.path === `/rest/v1/${table}`),
    );
  }

  userChecks(): RecordedRequest[] {
    return this.requests.filter((r) => r.path === "/auth/v1/user");
  }

  private replyFor(request: RecordedRequest): ScriptedReply | Promise<ScriptedReply> {
    const rule = this.rules.find((r) => r.times > 0 && r.match(request));
    if (rule) {
      rule.times -= 1;
      return rule.respond(request);
    }
    if (request.path === "/auth/v1/user") {
      return this.user
        ? { status: 200, body: { ...this.user, aud: "authenticated", role: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-01-01T00:00:00Z" } }
        : { status: 401, body: { code: "bad_jwt", msg: "invalid JWT" } };
    }
    if (request.method === "POST" && request.path.startsWith("/rest/v1/rpc/")) return { status: 200, body: null };
    if (request.method === "POST") return { status: 201, body: null };
    // A change by id finds its row, unless a rule says the server has none.
    const id = request.query.get("id");
    if (request.method === "PATCH" && id?.startsWith("eq.")) return { status: 200, body: [{ id: id.slice(3) }] };
    return { status: 204 };
  }
}

export const isRpc = (fn: string) => (r: RecordedRequest) => r.path === `/rest/v1/rpc/${fn}`;
export const isUpsert = (table: string) => (r: RecordedRequest) => r.method === "POST" && r.path === `/rest/v1/${table}`;
export const isDelete = (table: string) => (r: RecordedRequest) => r.method === "DELETE" && r.path === `/rest/v1/${table}`;
export const isChange = (table: string) => (r: RecordedRequest) => r.method === "PATCH" && r.path === `/rest/v1/${table}`;

let clientCount = 0;

/** The official client over the scripted backend, without a session. */
export function scriptedClient(backend: ScriptedBackend): SupabaseClient {
  clientCount += 1;
  return createClient(BACKEND_URL, ANON_KEY, {
    auth: { autoRefreshToken: false, persistSession: false, detectSessionInUrl: false, storageKey: `scripted-${clientCount}` },
    global: { fetch: backend.fetch },
  });
}

/** Signs the client in with a token that does not expire during the test. */
export async function signIn(client: SupabaseClient, backend: ScriptedBackend): Promise<void> {
  const user = backend.user ?? { id: "user-1", email: "owner@gym.test" };
  const accessToken = fakeJwt({ sub: user.id, email: user.email, role: "authenticated", aud: "authenticated", exp: 4_102_444_800 });
  const { error } = await client.auth.setSession({ access_token: accessToken, refresh_token: "refresh-1" });
  if (error) throw error;
}

const realSetTimeout = globalThis.setTimeout;

/**
 * Waits in real time until `check` passes; unlike `vi.waitFor` it never moves fake timers,
 * so tests keep exact control of the clock.
 */
export async function until(check: () => unknown, timeoutMs = 5000): Promise<void> {
  // Counted in polls, since Date may be faked.
  let spins = 0;
  for (;;) {
    try {
      await check();
      return;
    } catch (error) {
      spins += 1;
      if (spins * 5 > timeoutMs) throw error;
      await new Promise((resolve) => realSetTimeout(resolve, 5));
    }
  }
}

/** A promise settled by hand, to keep a request in flight. */
export function gate<T>(): { promise: Promise<T>; open: (value: T) => void } {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}
