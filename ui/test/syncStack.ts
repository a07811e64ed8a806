/**
 * A whole front-end sync stack in this process: its own copy of every module (so its own database
 * handle, pull generation and failure list), its own mirror through the SQL plugin, and the official
 * client on a network that can be cut or killed.
 */
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { vi } from "vitest";
import type { InvokeTransport } from "../src/native/invoke";
import type { SqlDriver } from "./sqlDriver";

// Node 20 has no WebSocket; the sync stacks never open the realtime channel.
class NoWebSocket {
  constructor() {
    throw new Error("realtime is not used by the sync stacks");
  }
}
export const noRealtime = { transport: NoWebSocket as unknown as typeof WebSocket };

export class NetworkDownError extends TypeError {
  constructor() {
    super("fetch failed: network is down");
  }
}

/** The stack's view of the network: down, up, or killed (every request in flight aborted, none sent again). */
export interface Network {
  up: boolean;
  fetch: typeof fetch;
  /** Addresses of the requests sent and not yet answered. */
  inFlight(): string[];
  kill(): void;
  /**
   * Holds back the answer of the next request whose address matches, after the server answered it,
   * until `release`: the caller then acts while that answer is on its way.
   */
  holdAnswer(matches: (url: string) => boolean): { reached: Promise<void>; release(): void };
}

interface HeldAnswer {
  matches: (url: string) => boolean;
  reached: () => void;
  released: Promise<void>;
}

export function createNetwork(): Network {
  const inFlight = new Map<AbortController, string>();
  const held: HeldAnswer[] = [];
  let killed = false;
  const network: Network = {
    up: true,
    async fetch(input, init) {
      if (killed) throw new DOMException("the stack was killed", "AbortError");
      if (!network.up) throw new NetworkDownError();
      const controller = new AbortController();
      const url = input instanceof Request ? input.url : String(input);
      inFlight.set(controller, url);
      const signal = init?.signal ? AbortSignal.any([init.signal, controller.signal]) : controller.signal;
      try {
        const answer = await fetch(input, { ...init, signal });
        const index = held.findIndex((h) => h.matches(url));
        if (index >= 0) {
          const [hold] = held.splice(index, 1);
          hold.reached();
          await hold.released;
        }
        return answer;
      } finally {
        inFlight.delete(controller);
      }
    },
    inFlight: () => [...inFlight.values()],
    holdAnswer(matches) {
      let reached!: () => void;
      let release!: () => void;
      const reachedPromise = new Promise<void>((resolve) => (reached = resolve));
      const released = new Promise<void>((resolve) => (release = resolve));
      held.push({ matches, reached, released });
      return { reached: reachedPromise, release };
    },
    kill() {
      killed = true;
      for (const controller of inFlight.keys()) controller.abort(new DOMException("the stack was killed", "AbortError"));
    },
  };
  return network;
}

/** A database transport that stops answering once its process is gone. */
function killableTransport(driver: SqlDriver): InvokeTransport & { kill(): void } {
  let killed = false;
  return {
    invoke(command, args) {
      if (killed) return new Promise(() => {});
      return driver.invoke(command, args);
    },
    kill() {
      killed = true;
    },
  };
}

type Modules = {
  db: typeof import("../src/lib/db");
  invoke: typeof import("../src/native/invoke");
  service: typeof import("../src/sync/engine/syncService");
  store: typeof import("../src/sync/status/syncStatusStore");
  pending: typeof import("../src/sync/push/pendingRows");
  queue: typeof import("../src/sync/queue/rpcQueue");
  local: typeof import("../src/sync/push/localChanges");
  failures: typeof import("../src/sync/engine/syncFailures");
  dues: typeof import("../src/sync/queue/duesRpc");
  removed: typeof import("../src/sync/status/removedElsewhere");
};

export interface SyncStack<L = unknown> {
  readonly userId: string;
  /** What `load` imported, bound to this stack's own copies of the modules. */
  readonly loaded: L;
  readonly client: SupabaseClient;
  readonly network: Network;
  readonly modules: Modules;
  readonly service: import("../src/sync/engine/syncService").SyncService;
  /** The stack's sync status store, as the screens see it. */
  readonly status: import("../src/sync/status/syncStatusStore").SyncStore;
  sql(query: string, values?: unknown[]): Promise<unknown>;
  rows(query: string, values?: unknown[]): Promise<Record<string, unknown>[]>;
  /** Ends the stack as a crash would: requests aborted, database cut off, module state dropped. */
  kill(): void;
}

export interface StackOptions<L = unknown> {
  url: string;
  anonKey: string;
  email: string;
  password: string;
  driver: SqlDriver;
  engine?: { cycleTimeoutMs?: number };
  /** Imports more modules (a domain's store, say) right after the stack's own, so they share its database. */
  load?: () => Promise<L>;
}

const silent = { log: () => {}, warn: () => {}, error: () => {} };

export async function startSyncStack<L = unknown>(options: StackOptions<L>): Promise<SyncStack<L>> {
  vi.resetModules();
  const modules: Modules = {
    invoke: await import("../src/native/invoke"),
    db: await import("../src/lib/db"),
    service: await import("../src/sync/engine/syncService"),
    store: await import("../src/sync/status/syncStatusStore"),
    pending: await import("../src/sync/push/pendingRows"),
    queue: await import("../src/sync/queue/rpcQueue"),
    local: await import("../src/sync/push/localChanges"),
    failures: await import("../src/sync/engine/syncFailures"),
    dues: await import("../src/sync/queue/duesRpc"),
    removed: await import("../src/sync/status/removedElsewhere"),
  };
  const transport = killableTransport(options.driver);
  modules.invoke.setInvokeTransport(transport);
  if (!(await modules.db.initializeDatabase())) throw new Error("the mirror did not initialize");
  const loaded = (options.load ? await options.load() : undefined) as L;

  const network = createNetwork();
  const client = createClient(options.url, options.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, storageKey: options.email },
    global: { fetch: network.fetch },
    realtime: noRealtime,
  });
  const { data, error } = await client.auth.signInWithPassword({ email: options.email, password: options.password });
  if (error || !data.user) throw error ?? new Error("no user");

  const service = modules.service.createSyncService({
    client,
    connectivity: {
      fetch: async () => ({ isConnected: network.up, isInternetReachable: null }),
      subscribe: () => () => {},
    },
    logger: process.env.KORVANE_SYNC_TEST_LOG ? console : silent,
    engine: options.engine,
  });
  const handle = () => modules.db.getDatabase();
  return {
    userId: data.user.id,
    loaded,
    client,
    network,
    modules,
    service,
    status: modules.store.createSyncStore(service),
    sql: async (query, values = []) => (await handle()).execute(query, values),
    rows: async (query, values = []) => (await handle()).select(query, values),
    kill() {
      network.kill();
      transport.kill();
      service.engine.stop();
    },
  };
}
