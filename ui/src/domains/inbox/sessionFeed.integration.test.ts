// The session store, the provider sign-in and the notification feed against the local backend (real PostgreSQL).
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { join, resolve } from "node:path";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { until } from "../../../test/scriptedBackend";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { toUserMessage } from "../../errors";
import { createI18n } from "../../i18n";
import { supabaseFeedBackend } from "./feedBackend";
import { inboxStore, resetInbox, wipeInbox } from "./inboxStore";
import { createNotificationFeed } from "./notificationFeed";
import type { RenderedNotification } from "./types";
import { getLocalOwnerId, setLocalOwnerId, wipeLocalData } from "../../sync/push/localChanges";
import { createOAuthRunClient } from "../../backend/oauthClient";
import { createOAuthSignIn } from "../../session/oauthSignIn";
import { createAuthStore, type AuthStoreApi } from "../../session/sessionStore";

const NAME = "session-test";
const PORT = await backendPort(process.env.KORVANE_SESSION_TEST_BACKEND_PORT);
const PASSWORD = "correct horse 7";
const IDENTIFIER = "com.bramblewicks.korvane.gym.desktop";

useFreshLocalDatabase();
let backend: LocalBackend;

beforeAll(async () => {
  backend = startLocalBackend(NAME, PORT);
  await initializeDatabase();
}, 120_000);

afterAll(() => backend?.stop());

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

/** Writes on the server as the database owner would, beside the gateway. */
function serverSql(statement: string): string {
  const repo = resolve(process.cwd(), "..");
  return execFileSync(
    "/usr/lib/postgresql/15/bin/psql",
    ["-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", join(repo, ".local", NAME, "run"), "-p", String(PORT + 1), "-U", "postgres", "-d", "korvane", "-c", statement],
    { encoding: "utf8" },
  ).trim();
}

function deviceClient(storageKey: string): SupabaseClient {
  return createClient(backend.url, backend.anonKey, {
    auth: { autoRefreshToken: false, persistSession: true, detectSessionInUrl: false, storageKey },
  });
}

function deviceStore(client: SupabaseClient): AuthStoreApi {
  return createAuthStore({
    backend: client,
    initializeDatabase: () => initializeDatabase(),
    owner: { getLocalOwnerId, setLocalOwnerId, wipeLocalData },
    sync: { initialize: () => undefined, stop: () => undefined, sync: async () => undefined, syncIfConnected: async () => undefined, clearFailures: () => undefined },
    inbox: { resetInbox, wipeInbox },
    resetDomainStores: () => undefined,
    resetDomainStore: () => undefined,
    releaseHeldTombstones: async () => undefined,
    toUserMessage,
    defer: (work) => setTimeout(work, 0),
  });
}

async function plantGymRow(id: string) {
  const db = await getDatabase();
  await db.execute("INSERT INTO gyms (id, name, created_at, updated_at, pending_sync) VALUES (?, ?, 1, 1, 1)", [id, "Unsent Gym"]);
}

async function gymRowIds(): Promise<string[]> {
  const db = await getDatabase();
  return (await db.select<{ id: string }>("SELECT id FROM gyms ORDER BY id")).map((r) => r.id);
}

const newEmail = (label: string) => `${label}-${randomUUID().slice(0, 8)}@example.test`;

describe("password accounts", () => {
  it("signs up, signs out, signs in again, and a restart keeps the user and the local data", async () => {
    const email = newEmail("ana");
    const storageKey = `session-${randomUUID()}`;
    const store = deviceStore(deviceClient(storageKey));
    await store.getState().initialize();

    await store.getState().signUp(email, PASSWORD, "trainer", "Ana Ruiz");
    await until(() => expect(store.getState().profile).toMatchObject({ email, fullName: "Ana Ruiz", role: "trainer" }));
    const userId = store.getState().user!.id;
    expect(await getLocalOwnerId()).toBe(userId);

    await store.getState().signOut();
    expect(store.getState().user).toBeNull();
    expect(await getLocalOwnerId()).toBeNull();

    await expect(store.getState().signIn(email, "wrong password")).rejects.toMatchObject({ message: "Invalid login credentials" });
    await store.getState().signIn(email, PASSWORD);
    await until(() => expect(store.getState().profile?.id).toBe(userId));
    await plantGymRow("unsent-after-sign-in");

    const restarted = deviceStore(deviceClient(storageKey));
    await restarted.getState().initialize();
    expect(restarted.getState()).toMatchObject({ isAuthenticated: true, isLoading: false });
    expect(restarted.getState().profile?.id).toBe(userId);
    expect(await gymRowIds()).toEqual(["unsent-after-sign-in"]);
  });
});

describe("provider sign-in", () => {
  it("signs in through the backend's provider page and the deep link it returns to", async () => {
    const email = newEmail("carla");
    const signUpClient = createClient(backend.url, backend.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
    const { data: created, error } = await signUpClient.auth.signUp({ email, password: PASSWORD, options: { data: { full_name: "Carla", role: "trainer" } } });
    expect(error).toBeNull();

    const device = deviceClient(`session-${randomUUID()}`);
    const store = deviceStore(device);
    await store.getState().initialize();

    let deliver: (payload: unknown) => void = () => undefined;
    const run = createOAuthSignIn({
      appIdentifier: async () => IDENTIFIER,
      listenDeepLinks: async (onPayload) => {
        deliver = onPayload;
        return async () => undefined;
      },
      createClient: () => createOAuthRunClient({ url: backend.url, anonKey: backend.anonKey }),
      // The system browser: the provider's page is answered with the account's password.
      openUrl: async (url) => {
        const page = await fetch(url);
        expect(page.status).toBe(200);
        const form = new URLSearchParams(new URL(url).searchParams);
        form.set("decision", "allow");
        form.set("email", email);
        form.set("password", PASSWORD);
        const answer = await fetch(`${backend.url}/auth/v1/authorize`, {
          method: "POST",
          headers: { "Content-Type": "application/x-www-form-urlencoded" },
          body: form.toString(),
          redirect: "manual",
        });
        const location = answer.headers.get("location");
        expect(location).toMatch(new RegExp(`^${IDENTIFIER}://auth/callback\\?code=`));
        // The second launch of the program hands the link over, twice as some browsers do.
        setTimeout(() => deliver([location]), 0);
        setTimeout(() => deliver([location]), 0);
      },
      backend: device,
    });

    await expect(run("google")).resolves.toBe("signed-in");
    await until(() => expect(store.getState().profile?.id).toBe(created.user!.id));
    expect(await getLocalOwnerId()).toBe(created.user!.id);
  });
});

describe("notifications", () => {
  it("stores a notification written on the server and raises it on the desktop once", async () => {
    const email = newEmail("owner");
    const client = deviceClient(`session-${randomUUID()}`);
    const { data, error } = await client.auth.signUp({ email, password: PASSWORD, options: { data: { full_name: "Olga", role: "trainer" } } });
    expect(error).toBeNull();
    const userId = data.user!.id;
    resetInbox();

    const raised: RenderedNotification[] = [];
    const i18n = createI18n("en");
    const statuses: string[] = [];
    const feedBackend = supabaseFeedBackend(client);
    const feed = createNotificationFeed({
      backend: {
        ...feedBackend,
        subscribe: (name, onMessage, onStatus) =>
          feedBackend.subscribe(name, onMessage, (status) => {
            statuses.push(status);
            onStatus(status);
          }),
      },
      inbox: inboxStore,
      translation: () => ({ t: (key, options) => i18n.t(key, options) as string, language: "en" }),
      showOsNotification: async (notification) => {
        raised.push(notification);
      },
      now: () => Date.now(),
    });

    serverSql(`insert into public.notifications (profile_id, type, data) values ('${userId}', 'membership_request', '{"gymName":"Den","memberName":"Early"}')`);
    feed.startNotificationFeed(userId);
    await until(() => expect(statuses).toContain("SUBSCRIBED"), 15_000);
    await until(() => expect(inboxStore.getState().entries.map((e) => e.data.memberName)).toEqual(["Early"]), 15_000);
    expect(raised).toEqual([]);

    serverSql(`insert into public.notifications (profile_id, type, data) values ('${userId}', 'membership_request', '{"gymName":"Den","memberName":"Live"}')`);
    await until(() => expect(raised).toEqual([{ title: "New membership request", body: "Live wants to join Den" }]), 15_000);
    await until(() => expect(inboxStore.getState().entries.map((e) => e.data.memberName)).toEqual(["Live", "Early"]));
    feed.stopNotificationFeed();
  });
});
