// A sign-in on a fresh device through the real session, gym context and sync service against the local backend:
// the gym's rows arrive in one full pull, not two.
import { randomUUID } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { signUpPerson } from "../../test/gymPeople";
import { backendPort, startLocalBackend, type LocalBackend } from "../../test/localBackend";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { mirrorRoutineTreeCounts, seedRoutineTrees, serverRoutineTreeCounts } from "../../test/routineTrees";
import { noRealtime } from "../../test/syncStack";
import { until } from "../../test/scriptedBackend";
import { toUserMessage } from "../errors";
import { getDatabase, initializeDatabase } from "../lib/db";
import { createGymStore } from "../session/gym/gymStore";
import { createAuthStore } from "../session/sessionStore";
import { createSyncService } from "../sync/engine/syncService";
import { clearFailures } from "../sync/engine/syncFailures";
import { getLocalOwnerId, setLocalOwnerId, wipeLocalData } from "../sync/push/localChanges";

const PORT = await backendPort(process.env.KORVANE_FRESH_SIGN_IN_TEST_PORT);
const PASSWORD = "correct horse 55";

useFreshLocalDatabase();
let backend: LocalBackend;
let email: string;
let gymId: string;

beforeAll(async () => {
  backend = startLocalBackend("fresh-sign-in-backend", PORT);
  await initializeDatabase();
  const owner = await signUpPerson(backend, "owner", PASSWORD);
  email = owner.email;
  const created = await owner.client.rpc("create_gym", { p_name: `Fresh ${randomUUID().slice(0, 6)}`, p_is_public: false });
  if (created.error) throw created.error;
  gymId = created.data as string;
  seedRoutineTrees(backend, gymId, owner.id, { tag: "Plan", count: 120, days: 2, exercises: 3, sets: 3 });
}, 120_000);

afterAll(() => backend?.stop());

describe("a fresh sign-in", () => {
  it("pulls the gym once, with the gym context and the sign-in each waiting for that one pull", async () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    const setReads: string[] = [];
    const client = createClient(backend.url, backend.anonKey, {
      auth: { autoRefreshToken: false, persistSession: false, detectSessionInUrl: false, storageKey: "fresh" },
      global: {
        fetch: (input, init) => {
          const url = input instanceof Request ? input.url : String(input);
          if (url.includes("/rest/v1/exercise_sets")) setReads.push(url);
          return fetch(input, init);
        },
      },
      realtime: noRealtime,
    });
    const silent = { log: () => {}, warn: () => {}, error: () => {} };
    const service = createSyncService({ client, connectivity: { fetch: async () => ({ isConnected: true, isInternetReachable: true }), subscribe: () => () => {} }, logger: silent });
    const cycles: number[] = [];
    service.engine.subscribe((state) => {
      if (state.isSyncing && cycles.at(-1) !== 1) cycles.push(1);
      if (!state.isSyncing && cycles.at(-1) === 1) cycles.push(0);
    });
    let activeGymsSet: Promise<void> | null = null;
    const gyms = createGymStore({
      backend: client,
      sync: { ...service, setActiveGyms: (ids) => (activeGymsSet = service.setActiveGyms(ids)) },
      isOnline: () => true,
    });
    const auth = createAuthStore({
      backend: client,
      initializeDatabase: () => initializeDatabase(),
      owner: { getLocalOwnerId, setLocalOwnerId, wipeLocalData },
      sync: {
        initialize: () => service.initialize(),
        stop: () => service.stop(),
        sync: () => service.sync(),
        syncIfConnected: () => service.syncIfConnected(),
        clearFailures,
      },
      inbox: { resetInbox: () => undefined, wipeInbox: async () => undefined },
      resetDomainStores: () => undefined,
      resetDomainStore: () => undefined,
      releaseHeldTombstones: async () => undefined,
      toUserMessage,
      defer: (work) => setTimeout(work, 0),
    });
    // As the root does: the gym context loads once the profile is known.
    auth.subscribe((state, before) => {
      if (state.profile?.id && state.profile.id !== before.profile?.id) void gyms.getState().loadMyGym(state.profile.id);
    });
    try {
      await auth.getState().initialize();
      await auth.getState().signIn(email, PASSWORD);
      await until(() => expect(activeGymsSet).not.toBeNull());
      await activeGymsSet;
      await until(() => expect(service.engine.getState().isSyncing).toBe(false));

      expect(gyms.getState().activeGymId).toBe(gymId);
      const db = await getDatabase();
      expect(await mirrorRoutineTreeCounts((query) => db.select(query))).toEqual(serverRoutineTreeCounts(backend, gymId));
      expect(cycles).toEqual([1, 0]);
      // 720 exercises' sets: one pull reads each chunk of them once.
      const distinct = new Set(setReads);
      expect(setReads.length).toBe(distinct.size);
    } finally {
      service.stop();
    }
  }, 120_000);
});
