import { createClient, type SupabaseClient } from "@supabase/supabase-js";

export type Row = Record<string, unknown>;

export interface RecordedRead {
  table: string;
  params: URLSearchParams;
  offset: number | null;
  limit: number | null;
}

export interface ScriptedRestOptions {
  /** Most rows one answer carries, like the real server's cap. */
  rowCap?: number;
}

/**
 * A backend that answers the official client's table reads from in-memory rows: filters eq, in,
 * gte, gt and lte (text order); order; offset and limit; a per-answer row cap. Nested selects return the rows as stored.
 */
export type ReadHook = (read: RecordedRead) => void | ScriptedError | Promise<void | ScriptedError>;

export interface ScriptedError {
  code: string;
  message: string;
}

export interface ScriptedRest {
  client: SupabaseClient;
  tables: Map<string, Row[]>;
  reads: RecordedRead[];
  set(table: string, rows: Row[]): void;
  readsOf(table: string): RecordedRead[];
  /** Runs before a read of `table` is answered; an error it returns is the answer. */
  beforeRead(table: string, hook: ReadHook): void;
  /** Answers reads of `table` with this error. */
  fail(table: string, error?: { code: string; message: string }): void;
  /** Answers calls of the server function `fn`: a value is the result, a thrown ScriptedError the refusal. */
  onRpc(fn: string, handler: (args: Row) => unknown): void;
  rpcCalls: { fn: string; args: Row }[];
  /** Refuses writes (upserts and deletes) of `table` with this error. */
  failWrites(table: string, error: ScriptedError): void;
  writes: { table: string; method: string; body: unknown }[];
  /** Signs the client in as this user (a session whose token the scripted auth accepts). */
  signIn(userId: string): Promise<void>;
}

function base64url(text: string): string {
  return Buffer.from(text).toString("base64url");
}

function fakeJwt(userId: string): string {
  const exp = Math.floor(Date.now() / 1000) + 3600;
  return `${base64url('{"alg":"HS256","typ":"JWT"}')}.${base64url(JSON.stringify({ sub: userId, exp, role: "authenticated", aud: "authenticated" }))}.c2ln`;
}

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

function unquote(value: string): string {
  return value.startsWith('"') && value.endsWith('"') ? value.slice(1, -1) : value;
}

function matches(row: Row, column: string, condition: string): boolean {
  const dot = condition.indexOf(".");
  const op = condition.slice(0, dot);
  const operand = condition.slice(dot + 1);
  const value = row[column];
  switch (op) {
    case "eq":
      return String(value) === operand;
    case "in":
      return operand
        .slice(1, -1)
        .split(",")
        .map(unquote)
        .includes(String(value));
    case "gte":
      return typeof value === "string" && Date.parse(value) >= Date.parse(operand);
    case "gt":
      return typeof value === "string" && value > operand;
    case "lte":
      return typeof value === "string" && value <= operand;
    default:
      throw new Error(`scripted backend: unsupported filter ${condition}`);
  }
}

function compareBy(order: string): (a: Row, b: Row) => number {
  const keys = order.split(",").map((part) => part.split(".")[0]);
  return (a, b) => {
    for (const key of keys) {
      const x = String(a[key]);
      const y = String(b[key]);
      if (x < y) return -1;
      if (x > y) return 1;
    }
    return 0;
  };
}

let clientCount = 0;
const RESERVED = new Set(["select", "order", "offset", "limit"]);

export function createScriptedRest(options: ScriptedRestOptions = {}): ScriptedRest {
  const rowCap = options.rowCap ?? 1000;
  const tables = new Map<string, Row[]>();
  const reads: RecordedRead[] = [];
  const hooks = new Map<string, ReadHook>();
  const failures = new Map<string, { code: string; message: string }>();

  const rpcHandlers = new Map<string, (args: Row) => unknown>();
  const rpcCalls: { fn: string; args: Row }[] = [];
  let signedIn: string | null = null;
  const writeFailures = new Map<string, ScriptedError>();
  const writes: { table: string; method: string; body: unknown }[] = [];

  const fetchImpl = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
    if (init?.signal?.aborted) throw new DOMException("aborted", "AbortError");
    const method = init?.method ?? "GET";
    const body = typeof init?.body === "string" && init.body !== "" ? (JSON.parse(init.body) as unknown) : undefined;
    if (url.pathname === "/auth/v1/user") {
      return signedIn ? json({ id: signedIn, aud: "authenticated", role: "authenticated", email: "staff@example.test" }) : json({ msg: "no session" }, 401);
    }
    const rpc = /\/rest\/v1\/rpc\/([a-z_]+)$/.exec(url.pathname);
    if (rpc) {
      const args = (body ?? {}) as Row;
      rpcCalls.push({ fn: rpc[1], args });
      const handler = rpcHandlers.get(rpc[1]);
      if (!handler) return json({ code: "PGRST202", message: `no function ${rpc[1]}` }, 404);
      try {
        return json((await handler(args)) ?? null);
      } catch (error) {
        return json(error, 400);
      }
    }
    const write = /\/rest\/v1\/([a-z_]+)$/.exec(url.pathname);
    if (write && method !== "GET") {
      writes.push({ table: write[1], method, body });
      const refusal = writeFailures.get(write[1]);
      if (refusal) return json(refusal, 403);
    }
    if (write && method === "POST") {
      const table = write[1];
      const stored = tables.get(table) ?? [];
      for (const row of (Array.isArray(body) ? body : [body]) as Row[]) {
        const at = stored.findIndex((r) => r.id === row.id);
        if (at >= 0) stored[at] = { ...stored[at], ...row };
        else stored.push({ ...row });
      }
      tables.set(table, stored);
      return new Response(null, { status: 201 });
    }
    if (write && method === "DELETE") {
      const id = url.searchParams.get("id")?.slice(3);
      tables.set(write[1], (tables.get(write[1]) ?? []).filter((r) => r.id !== id));
      return new Response(null, { status: 204 });
    }
    const match = /\/rest\/v1\/([a-z_]+)$/.exec(url.pathname);
    if (!match || method !== "GET") {
      return new Response(JSON.stringify({ message: `not scripted: ${init?.method} ${url.pathname}` }), { status: 501 });
    }
    const table = match[1];
    const offset = url.searchParams.has("offset") ? Number(url.searchParams.get("offset")) : null;
    const limit = url.searchParams.has("limit") ? Number(url.searchParams.get("limit")) : null;
    const read: RecordedRead = { table, params: url.searchParams, offset, limit };
    reads.push(read);
    const failure = (await hooks.get(table)?.(read)) ?? failures.get(table);
    if (failure) return new Response(JSON.stringify(failure), { status: 400 });
    let rows = [...(tables.get(table) ?? [])];
    for (const [column, condition] of url.searchParams) {
      if (!RESERVED.has(column)) rows = rows.filter((row) => matches(row, column, condition));
    }
    const order = url.searchParams.get("order");
    if (order) rows.sort(compareBy(order));
    const start = offset ?? 0;
    rows = rows.slice(start, start + Math.min(limit ?? Infinity, rowCap));
    return new Response(JSON.stringify(rows), { status: 200, headers: { "Content-Type": "application/json" } });
  };

  const client = createClient("http://scripted.invalid", "anon-key", {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, storageKey: `scripted-${++clientCount}` },
    global: { fetch: fetchImpl as typeof fetch },
  });

  return {
    client,
    tables,
    reads,
    set: (table, rows) => void tables.set(table, rows),
    readsOf: (table) => reads.filter((r) => r.table === table),
    beforeRead: (table, hook) => void hooks.set(table, hook),
    fail: (table, error = { code: "42501", message: "permission denied" }) => void failures.set(table, error),
    onRpc: (fn, handler) => void rpcHandlers.set(fn, handler),
    rpcCalls,
    writes,
    failWrites: (table, error) => void writeFailures.set(table, error),
    async signIn(userId) {
      signedIn = userId;
      const { error } = await client.auth.setSession({ access_token: fakeJwt(userId), refresh_token: "refresh" });
      if (error) throw error;
    },
  };
}
