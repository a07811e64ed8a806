import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { ANON_KEY, BACKEND_URL, ScriptedBackend, fakeJwt, gate, until, type RecordedRequest } from "../../test/scriptedBackend";
import { getDatabase, initializeDatabase } from "../lib/db";
import { toUserMessage } from "../errors";
import { i18n } from "../i18n";
import { getPendingSync } from "../sync/push/pendingRows";
import { getLocalOwnerId, setLocalOwnerId, wipeLocalData } from "../sync/push/localChanges";
import { releaseHeldTombstones } from "./releaseHeldTombstones";
import { createAuthStore, type AuthStoreApi } from "./sessionStore";
import type { SessionDeps } from "./sessionDeps";

useFreshLocalDatabase();
beforeAll(async () => {
  await initializeDatabase();
});

const USER_A = { id: "aaaaaaaa-0000-4000-8000-000000000001", email: "ana@gym.test" };
const USER_B = { id: "bbbbbbbb-0000-4000-8000-000000000002", email: "bruno@gym.test" };

function authUser(user: { id: string; email: string }) {
  return { ...user, aud: "authenticated", role: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "2025-01-01T00:00:00Z" };
}

function sessionBody(user: { id: string; email: string }) {
  const exp = 4_102_444_800;
  return {
    access_token: fakeJwt({ sub: user.id, email: user.email, role: "authenticated", aud: "authenticated", exp }),
    refresh_token: `refresh-${user.id}`,
    expires_in: 3600,
    expires_at: exp,
    token_type: "bearer",
    user: authUser(user),
  };
}

function profileRow(user: { id: string; email: string }, prefs: Record<string, boolean> | null = null) {
  return {
    id: user.id,
    email: user.email,
    full_name: "Ana",
    role: "trainer",
    avatar_url: null,
    phone: null,
    language: null,
    notification_prefs: prefs,
    created_at: "2025-01-01T00:00:00Z",
    updated_at: "2025-01-01T00:00:00Z",
  };
}

const isPath = (method: string, path: string) => (r: RecordedRequest) => r.method === method && r.path === path;

/** The backend of one device: the password check, profiles, and logout. */
function scriptedAuth(backend: ScriptedBackend, accounts: { id: string; email: string }[]) {
  backend.on(isPath("POST", "/auth/v1/token"), (r) => {
    const account = accounts.find((a) => a.email === (r.body as { email: string }).email);
    return account
      ? { status: 200, body: sessionBody(account) }
      : { status: 400, body: { code: "invalid_credentials", error_code: "invalid_credentials", msg: "Invalid login credentials" } };
  });
  backend.on(isPath("POST", "/auth/v1/logout"), () => ({ status: 204 }));
  backend.on(isPath("GET", "/rest/v1/profiles"), (r) => {
    const id = r.query.get("id")?.replace(/^eq\./, "");
    const account = accounts.find((a) => a.id === id);
    return { status: 200, body: account ? [profileRow(account)] : [] };
  });
}

// What the session's inbox hooks would hold; the inbox itself has its own tests.
const inboxEntries: string[] = [];

let storageKeys = 0;
function deviceClient(backend: ScriptedBackend, storageKey = `device-${++storageKeys}`): SupabaseClient {
  return createClient(BACKEND_URL, ANON_KEY, {
    auth: { autoRefreshToken: false, persistSession: true, detectSessionInUrl: false, storageKey },
    global: { fetch: backend.fetch },
  });
}

interface Harness {
  store: AuthStoreApi;
  log: string[];
  deps: SessionDeps;
}

function harness(client: SupabaseClient, overrides: Partial<SessionDeps> = {}): Harness {
  const log: string[] = [];
  const deps: SessionDeps = {
    backend: client,
    initializeDatabase: () => initializeDatabase(),
    owner: { getLocalOwnerId, setLocalOwnerId, wipeLocalData },
    sync: {
      initialize: () => log.push("sync.initialize"),
      stop: () => log.push("sync.stop"),
      sync: async () => {
        log.push("sync.sync");
      },
      syncIfConnected: async () => {
        log.push("sync.syncIfConnected");
      },
      clearFailures: () => log.push("sync.clearFailures"),
    },
    inbox: {
      resetInbox: () => {
        log.push("inbox.reset");
      },
      wipeInbox: async () => {
        log.push("inbox.wipe");
        inboxEntries.length = 0;
      },
    },
    resetDomainStores: () => log.push("resetDomainStores"),
    resetDomainStore: (name) => log.push(`reset ${name}`),
    releaseHeldTombstones: async () => {
      log.push("releaseHeldTombstones");
    },
    toUserMessage,
    defer: (work) => setTimeout(work, 0),
    ...overrides,
  };
  return { store: createAuthStore(deps), log, deps };
}

async function plantGymRow(id = "gym-1") {
  const db = await getDatabase();
  await db.execute("INSERT INTO gyms (id, name, created_at, updated_at, pending_sync) VALUES (?, ?, 1, 1, 1)", [id, "Iron Den"]);
}

async function gymRowIds(): Promise<string[]> {
  const db = await getDatabase();
  return (await db.select<{ id: string }>("SELECT id FROM gyms ORDER BY id")).map((r) => r.id);
}

const deviceNotReady = () => i18n.t("errors.deviceNotReady");

beforeEach(async () => {
  await wipeLocalData();
  window.localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe("password sign-in", () => {
  it("wipes unowned data, lets the user in through the auth event and loads the profile", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    await plantGymRow();
    let wipes = 0;
    const owner = { getLocalOwnerId, setLocalOwnerId, wipeLocalData: () => (wipes++, wipeLocalData()) };
    const { store, log } = harness(deviceClient(backend), { owner });
    await store.getState().initialize();

    await store.getState().signIn(USER_A.email, "secret-password");
    await until(() => expect(store.getState().profile?.id).toBe(USER_A.id));
    expect(store.getState()).toMatchObject({ isAuthenticated: true, sessionError: null, isLoading: false });
    expect(store.getState().user?.id).toBe(USER_A.id);
    expect(await gymRowIds()).toEqual([]);
    expect(await getLocalOwnerId()).toBe(USER_A.id);
    // The sign-in's gate and its auth event's gate share one run.
    expect(wipes).toBe(1);
    expect(log).toContain("resetDomainStores");
    // The engine's first cycle is joined, not followed by a second.
    expect(log).toContain("sync.initialize");
    expect(log.indexOf("sync.syncIfConnected")).toBeGreaterThan(log.indexOf("sync.initialize"));
    expect(log).not.toContain("sync.sync");
  });

  it("runs the gate of an auth event only after the library's callback has returned", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const client = deviceClient(backend);
    const deferred: (() => void)[] = [];
    const { store } = harness(client, { defer: (work) => deferred.push(work) });
    await store.getState().initialize();
    const { error } = await client.auth.signInWithPassword({ email: USER_A.email, password: "pw" });
    expect(error).toBeNull();
    // The library finished its sign-in (and its lock) with the event's work still waiting.
    expect(store.getState().user).toBeNull();
    expect(deferred.length).toBeGreaterThan(0);
    for (const work of deferred.splice(0)) work();
    await until(() => expect(store.getState().profile?.id).toBe(USER_A.id));
  });

  it("keeps another user's data from any screen: the wipe comes before the user is set", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    await setLocalOwnerId(USER_B.id);
    await plantGymRow();
    const { store } = harness(deviceClient(backend));
    await store.getState().initialize();
    let rowsSeenWithUser: string[] | null = null;
    const seen = new Promise<void>((resolve) => {
      const unsubscribe = store.subscribe((state) => {
        if (state.user && rowsSeenWithUser === null) {
          unsubscribe();
          void gymRowIds().then((ids) => {
            rowsSeenWithUser = ids;
            resolve();
          });
        }
      });
    });
    await store.getState().signIn(USER_A.email, "pw");
    await seen;
    expect(rowsSeenWithUser).toEqual([]);
  });

  it("passes the backend's refusal on unchanged", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const { store } = harness(deviceClient(backend));
    await store.getState().initialize();
    await expect(store.getState().signIn("nobody@gym.test", "pw")).rejects.toMatchObject({ message: "Invalid login credentials" });
    expect(store.getState().user).toBeNull();
  });

  it.each([
    ["the wipe fails", { wipeLocalData: async () => Promise.reject(new Error("disk I/O error")) }],
    ["the owner cannot be read", { getLocalOwnerId: async () => Promise.reject(new Error("database is locked")) }],
  ])("refuses the session when %s, signing the device out and showing why", async (_label, ownerOverride) => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    await setLocalOwnerId(USER_B.id);
    await plantGymRow();
    const { store } = harness(deviceClient(backend), { owner: { getLocalOwnerId, setLocalOwnerId, wipeLocalData, ...ownerOverride } });
    await store.getState().initialize();

    await expect(store.getState().signIn(USER_A.email, "pw")).rejects.toThrow(deviceNotReady());
    expect(store.getState()).toMatchObject({ user: null, isAuthenticated: false, sessionError: deviceNotReady() });
    expect(toUserMessage(new Error(deviceNotReady()))).toBe(deviceNotReady());
    await until(() => expect(backend.requests.some(isPath("POST", "/auth/v1/logout"))).toBe(true));
    expect(backend.requests.find(isPath("POST", "/auth/v1/logout"))?.query.get("scope")).toBe("local");
    expect(await gymRowIds()).toEqual(["gym-1"]);
  });

  it("keeps the same user's unsent edits after a passing failure to read the owner", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    await setLocalOwnerId(USER_A.id);
    await plantGymRow();
    let failReads = 1;
    const owner = {
      getLocalOwnerId: async () => {
        if (failReads-- > 0) throw new Error("database is locked");
        return getLocalOwnerId();
      },
      setLocalOwnerId,
      wipeLocalData,
    };
    const { store } = harness(deviceClient(backend), { owner });
    await store.getState().initialize();
    await expect(store.getState().signIn(USER_A.email, "pw")).rejects.toThrow(deviceNotReady());
    expect(await gymRowIds()).toEqual(["gym-1"]);

    await until(() => expect(store.getState().user).toBeNull());
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    expect(await gymRowIds()).toEqual(["gym-1"]);
    expect(await getLocalOwnerId()).toBe(USER_A.id);
  });
});

describe("restoring a stored session", () => {
  async function storedSessionFor(backend: ScriptedBackend, user: { id: string; email: string }) {
    const key = `device-${++storageKeys}`;
    const first = deviceClient(backend, key);
    const { error } = await first.auth.signInWithPassword({ email: user.email, password: "pw" });
    if (error) throw error;
    return deviceClient(backend, key);
  }

  it.each([
    ["keeps the recorded owner's data", USER_A.id, "gym-1"],
    ["adopts data that has no owner yet", null, "gym-1"],
  ])("%s", async (_label, recorded, expectedRow) => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const client = await storedSessionFor(backend, USER_A);
    if (recorded) await setLocalOwnerId(recorded);
    await plantGymRow();
    const { store, log } = harness(client);
    await store.getState().initialize();
    expect(store.getState()).toMatchObject({ isLoading: false, isAuthenticated: true });
    expect(store.getState().profile?.id).toBe(USER_A.id);
    expect(await gymRowIds()).toEqual([expectedRow]);
    expect(await getLocalOwnerId()).toBe(USER_A.id);
    expect(log).toContain("sync.initialize");
    expect(log).not.toContain("resetDomainStores");
  });

  it("stays signed in without a profile when it cannot load, and can still sign out and in again", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const client = await storedSessionFor(backend, USER_A);
    backend.on(isPath("GET", "/rest/v1/profiles"), () => ({ status: 400, body: { code: "XX000", message: "profile read failed" } }), 1);
    const { store } = harness(client);
    await expect(store.getState().initialize()).rejects.toBeTruthy();
    expect(store.getState()).toMatchObject({ isLoading: false, isAuthenticated: true, profile: null });

    await store.getState().signOut();
    expect(store.getState().user).toBeNull();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().profile?.id).toBe(USER_A.id));
  });
});

describe("a session that ends by itself", () => {
  it("clears the user and stops the engine but keeps the data, which the same user gets back", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const client = deviceClient(backend);
    const { store, log } = harness(client);
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    await plantGymRow("unsent");

    await client.auth.signOut({ scope: "local" });
    await until(() => expect(store.getState().user).toBeNull());
    expect(log).toEqual(expect.arrayContaining(["sync.stop", "inbox.reset", "reset servicesStore"]));
    expect(await getLocalOwnerId()).toBe(USER_A.id);

    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    expect(await gymRowIds()).toEqual(["unsent"]);
  });

  it("treats a sign-in event for the current user as a restore", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const { store } = harness(deviceClient(backend));
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    const db = await getDatabase();
    await db.execute("DELETE FROM local_meta");
    await plantGymRow("kept");
    await store.authListener("SIGNED_IN", { user: store.getState().user } as never);
    expect(await getLocalOwnerId()).toBe(USER_A.id);
    expect(await gymRowIds()).toEqual(["kept"]);
  });
});

describe("sign-out", () => {
  it("flushes, stops, signs this device out, resets and wipes, in that order", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const client = deviceClient(backend);
    const { store, log } = harness(client);
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    inboxEntries.push("n1");
    await plantGymRow();
    log.length = 0;

    await store.getState().signOut();
    expect(log).toEqual([
      "releaseHeldTombstones",
      "sync.syncIfConnected",
      "sync.stop",
      "sync.clearFailures",
      "resetDomainStores",
      "inbox.wipe",
    ]);
    const logout = backend.requests.filter(isPath("POST", "/auth/v1/logout"));
    expect(logout.map((r) => r.query.get("scope"))).toEqual(["local"]);
    expect(store.getState()).toMatchObject({ user: null, profile: null, isAuthenticated: false });
    expect(await gymRowIds()).toEqual([]);
    expect(await getLocalOwnerId()).toBeNull();
    expect(inboxEntries).toEqual([]);
    expect((await client.auth.getSession()).data.session).toBeNull();
  });

  it("ends a deleted account's session without syncing or sending its tokens anywhere, and wipes the device", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const storageKey = `device-${++storageKeys}`;
    const client = deviceClient(backend, storageKey);
    const { store, log } = harness(client);
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    inboxEntries.push("n1");
    await plantGymRow();
    log.length = 0;
    const requestsBefore = backend.requests.length;

    await store.getState().endDeletedSession();
    expect(log).toEqual(["sync.stop", "sync.clearFailures", "resetDomainStores", "inbox.wipe"]);
    expect(backend.requests.slice(requestsBefore)).toEqual([]);
    expect(store.getState()).toMatchObject({ user: null, profile: null, isAuthenticated: false });
    expect(await gymRowIds()).toEqual([]);
    expect(await getLocalOwnerId()).toBeNull();
    expect(inboxEntries).toEqual([]);
    // A restart must not find the deleted account's session.
    expect((await deviceClient(backend, storageKey).auth.getSession()).data.session).toBeNull();
  });

  it("signs the device out and wipes while offline, and still reports the failed backend sign-out", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const storageKey = `device-${++storageKeys}`;
    const harnessClient = deviceClient(backend, storageKey);
    const { store } = harness(harnessClient);
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    await plantGymRow();
    backend.on(isPath("POST", "/auth/v1/logout"), () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(store.getState().signOut()).rejects.toBeTruthy();
    expect(store.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect(await gymRowIds()).toEqual([]);
    expect(await getLocalOwnerId()).toBeNull();
    // A restart must not sign the same user back in.
    expect((await harnessClient.auth.getSession()).data.session).toBeNull();
    expect((await deviceClient(backend, storageKey).auth.getSession()).data.session).toBeNull();
  });

  it("does not restart the engine for a token refresh that arrives during the sign-out", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const flush = gate<void>();
    const { store, log, deps } = harness(deviceClient(backend));
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    const session = { user: store.getState().user } as never;
    deps.sync.syncIfConnected = () => flush.promise;
    log.length = 0;
    const signingOut = store.getState().signOut();
    await until(() => expect(log).toEqual(["releaseHeldTombstones"]));
    await store.authListener("TOKEN_REFRESHED", session);
    flush.open();
    await signingOut;
    expect(log).not.toContain("sync.initialize");
    expect(store.getState().user).toBeNull();
  });

  it("goes on when the final sync hangs", async () => {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    const hung = gate<void>();
    const { store, deps } = harness(deviceClient(backend), { flushMs: 30 });
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().isAuthenticated).toBe(true));
    deps.sync.syncIfConnected = () => hung.promise;
    await plantGymRow();
    await store.getState().signOut();
    expect(await gymRowIds()).toEqual([]);
  });
});

describe("profile", () => {
  async function signedIn(prefs: Record<string, boolean> | null) {
    const backend = new ScriptedBackend();
    scriptedAuth(backend, [USER_A]);
    backend.on(isPath("GET", "/rest/v1/profiles"), () => ({ status: 200, body: [profileRow(USER_A, prefs)] }));
    const { store } = harness(deviceClient(backend));
    await store.getState().initialize();
    await store.getState().signIn(USER_A.email, "pw");
    await until(() => expect(store.getState().profile).not.toBeNull());
    backend.requests.length = 0;
    return { backend, store };
  }

  it("sends only changed preferences and writes no profile row for a preferences-only change", async () => {
    const { backend, store } = await signedIn({ push_messages: true });
    await store.getState().updateProfile({ notification_prefs: { push_messages: true } });
    expect(backend.rpcCalls()).toEqual([]);
    await store.getState().updateProfile({ notification_prefs: { push_messages: false, email_marketing: true } });
    expect(backend.rpcCalls().map((r) => [r.path, r.body])).toEqual([
      ["/rest/v1/rpc/merge_notification_prefs", { p_patch: { push_messages: false, email_marketing: true } }],
    ]);
    expect(backend.tableWrites("profiles")).toEqual([]);
  });

  it("asks the auth service for a new e-mail, writes the row with nulls, and reloads", async () => {
    const { backend, store } = await signedIn(null);
    backend.on(isPath("PUT", "/auth/v1/user"), () => ({ status: 200, body: authUser(USER_A) }));
    await store.getState().updateProfile({ email: "new@gym.test", phone: null, full_name: undefined });
    expect(backend.requests.find(isPath("PUT", "/auth/v1/user"))?.body).toMatchObject({ email: "new@gym.test" });
    expect(backend.tableWrites("profiles").map((r) => r.body)).toEqual([{ email: "new@gym.test", phone: null }]);
    expect(backend.requests.at(-1)?.path).toBe("/rest/v1/profiles");
  });
});

describe("held deletions at sign-out", () => {
  it("offers a deletion made inside the undo window to the final sync", async () => {
    const db = await getDatabase();
    const now = Date.now();
    const deletedAt = Math.floor(now / 1000) - 2;
    await db.execute(
      "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync, deleted_at) VALUES (?, ?, ?, ?, ?, 1, ?)",
      ["r-fresh", USER_A.id, "Legs", deletedAt, deletedAt, deletedAt],
    );
    expect((await getPendingSync("routines")).map((r) => r.id)).toEqual([]);
    await releaseHeldTombstones(now);
    expect((await getPendingSync("routines")).map((r) => r.id)).toEqual(["r-fresh"]);
  });
});
