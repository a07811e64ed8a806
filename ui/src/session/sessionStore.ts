import type { AuthChangeEvent, Session, User } from "@supabase/supabase-js";
import { createStore, useStore, type StoreApi } from "zustand";
import { registerUserMessages } from "../errors";
import { dropLocalSession, signOutThisDevice } from "./signOutThisDevice";
import { createLocalOwnershipGate } from "./localOwnershipGate";
import { mapServerProfile, type NotificationPrefs, type Profile, type ServerRow } from "../backend/mappers";
import { notificationPrefsPatch } from "./notificationPrefsPatch";
import type { SessionDeps } from "./sessionDeps";

export const SIGN_OUT_FLUSH_MS = 8000;

export type AuthUser = User;

export interface ProfilePatch {
  full_name?: string;
  email?: string;
  phone?: string | null;
  avatar_url?: string | null;
  notification_prefs?: NotificationPrefs;
}

export interface AuthState {
  user: AuthUser | null;
  profile: Profile | null;
  isLoading: boolean;
  isAuthenticated: boolean;
  sessionError: string | null;
  initialize(): Promise<void>;
  signIn(email: string, password: string): Promise<void>;
  signUp(email: string, password: string, role: string, fullName: string): Promise<void>;
  signOut(): Promise<void>;
  /** Ends the session of an account the server has just deleted: nothing is synced or sent with its tokens. */
  endDeletedSession(): Promise<void>;
  loadProfile(userId: string): Promise<void>;
  updateProfile(patch: ProfilePatch): Promise<void>;
}

export interface AuthStoreApi extends StoreApi<AuthState> {
  sessionGate(userId: string, interactive: boolean): Promise<boolean>;
  authListener(event: AuthChangeEvent, session: Session | null, signingOutAtEvent?: boolean): Promise<void>;
}

const SIGNED_OUT_STATE = { user: null, profile: null, isAuthenticated: false } as const;

export function createAuthStore(deps: SessionDeps): AuthStoreApi {
  const backend = deps.backend;
  const localOwnershipGate = createLocalOwnershipGate(deps.owner);
  const flushMs = deps.flushMs ?? SIGN_OUT_FLUSH_MS;
  let signingOut = false;
  let registration: { unsubscribe(): void } | null = null;
  // Auth events are handled one after another, in the order the library reported them.
  let listenerQueue: Promise<void> = Promise.resolve();
  // Bumped whenever the session ends, so a gate still running for the old session cannot sign it back in.
  let sessionEpoch = 0;

  const store = createStore<AuthState>()((set, get) => {
    async function loadProfile(userId: string): Promise<void> {
      const { data, error } = await backend.from("profiles").select("*").eq("id", userId).maybeSingle();
      if (error) throw error;
      set({ profile: data ? mapServerProfile(data as ServerRow) : null });
    }

    function refusal(): Error {
      const message = get().sessionError || "local data not ready";
      registerUserMessages([message]);
      return new Error(message);
    }

    async function signIn(email: string, password: string): Promise<void> {
      const { data, error } = await backend.auth.signInWithPassword({ email, password });
      if (error) throw error;
      if (data.user && !(await sessionGate(data.user.id, true))) throw refusal();
      try {
        // The gate started the engine, whose first cycle is the sign-in's one full pull: join it.
        await deps.sync.syncIfConnected();
      } catch {
        // The engine's own cycles retry; the sign-in itself succeeded.
      }
    }

    async function signUp(email: string, password: string, role: string, fullName: string): Promise<void> {
      const { data, error } = await backend.auth.signUp({ email, password, options: { data: { full_name: fullName, role } } });
      if (error) throw error;
      if (!data.session || !data.user) return;
      if (!(await sessionGate(data.user.id, true))) throw refusal();
      await loadProfile(data.user.id);
    }

    async function flushBeforeSignOut(): Promise<void> {
      try {
        await deps.releaseHeldTombstones();
      } catch (error) {
        console.error("[auth] could not release recent deletions for the final sync:", error);
      }
      let timer: ReturnType<typeof setTimeout> | undefined;
      try {
        await Promise.race([
          deps.sync.syncIfConnected(),
          new Promise<void>((resolve) => {
            timer = setTimeout(resolve, flushMs);
          }),
        ]);
      } catch (error) {
        console.error("[auth] could not flush pending changes before sign-out:", error);
      } finally {
        clearTimeout(timer);
      }
    }

    async function signOut(): Promise<void> {
      signingOut = true;
      sessionEpoch += 1;
      let failure: unknown = null;
      try {
        await flushBeforeSignOut();
        await deps.sync.stop();
        deps.sync.clearFailures();
        const error = await signOutThisDevice(backend);
        if (error) throw error;
        deps.resetDomainStores();
      } catch (error) {
        failure = error;
      }
      await deps.inbox.wipeInbox();
      try {
        await deps.owner.wipeLocalData();
      } catch (error) {
        console.error("[auth] could not wipe the local data:", error);
      }
      sessionEpoch += 1;
      set({ ...SIGNED_OUT_STATE });
      signingOut = false;
      if (failure !== null) throw failure;
    }

    async function endDeletedSession(): Promise<void> {
      signingOut = true;
      sessionEpoch += 1;
      try {
        await deps.sync.stop();
      } catch (error) {
        console.error("[auth] could not stop the sync engine:", error);
      }
      deps.sync.clearFailures();
      // The account is gone: its tokens are dropped here instead of being sent to a sign-out call.
      await dropLocalSession(backend).catch((error: unknown) => {
        console.error("[auth] could not drop the stored session:", error);
      });
      deps.resetDomainStores();
      await deps.inbox.wipeInbox();
      try {
        await deps.owner.wipeLocalData();
      } catch (error) {
        console.error("[auth] could not wipe the local data:", error);
      }
      sessionEpoch += 1;
      set({ ...SIGNED_OUT_STATE });
      signingOut = false;
    }

    async function updateProfile(patch: ProfilePatch): Promise<void> {
      const user = get().user;
      if (!user) return;
      const profile = get().profile;
      if (patch.email !== undefined && patch.email !== profile?.email) {
        const { error } = await backend.auth.updateUser({ email: patch.email });
        if (error) throw error;
      }
      const row: Record<string, unknown> = {};
      for (const [key, value] of Object.entries(patch)) {
        if (key !== "notification_prefs" && value !== undefined) row[key] = value;
      }
      if (Object.keys(row).length > 0) {
        const { error } = await backend.from("profiles").update(row).eq("id", user.id);
        if (error) throw error;
      }
      if (patch.notification_prefs !== undefined) {
        const diff = notificationPrefsPatch(profile?.notificationPrefs, patch.notification_prefs);
        if (Object.keys(diff).length > 0) {
          const { error } = await backend.rpc("merge_notification_prefs", { p_patch: diff });
          if (error) throw error;
        }
      }
      await loadProfile(user.id);
    }

    async function initialize(): Promise<void> {
      let failure: unknown = null;
      try {
        const { data, error } = await backend.auth.getSession();
        if (error) throw error;
        const user = data.session?.user;
        if (user && (await sessionGate(user.id, false))) {
          set({ user, isAuthenticated: true });
          await loadProfile(user.id);
        }
      } catch (error) {
        failure = error;
      }
      set({ isLoading: false });
      registration?.unsubscribe();
      const { data } = backend.auth.onAuthStateChange((event, session) => {
        // Long work inside the library's callback can deadlock its token refresh: queue it for later.
        const signingOutAtEvent = signingOut;
        deps.defer(() => {
          listenerQueue = listenerQueue.then(() => authListener(event, session, signingOutAtEvent)).catch(() => undefined);
        });
      });
      registration = data.subscription;
      if (failure !== null) throw failure;
    }

    return {
      user: null,
      profile: null,
      isLoading: true,
      isAuthenticated: false,
      sessionError: null,
      initialize,
      signIn,
      signUp,
      signOut,
      endDeletedSession,
      loadProfile,
      updateProfile,
    };
  });

  async function sessionGate(userId: string, interactive: boolean): Promise<boolean> {
    try {
      await deps.initializeDatabase();
      const outcome = await localOwnershipGate(userId, interactive);
      if (outcome === "wiped") deps.resetDomainStores();
      await deps.sync.initialize();
      store.setState({ sessionError: null });
      return true;
    } catch (error) {
      console.error("[auth] refusing the session, local data not ready:", error);
      void signOutThisDevice(backend).catch(() => undefined);
      store.setState({ ...SIGNED_OUT_STATE, sessionError: deps.toUserMessage(error) });
      return false;
    }
  }

  function endSessionQuietly(): void {
    try {
      void Promise.resolve(deps.sync.stop()).catch(() => undefined);
    } catch {
      // Nothing to stop.
    }
    deps.inbox.resetInbox();
    deps.resetDomainStore("servicesStore");
  }

  async function authListener(event: AuthChangeEvent, session: Session | null, signingOutAtEvent = signingOut): Promise<void> {
    const user = session?.user;
    if (user) {
      // The sign-out running now ends this session: a refresh must not restart the engine under its wipe.
      if (signingOutAtEvent || signingOut) return;
      const epoch = sessionEpoch;
      const current = store.getState().user;
      const interactive = event === "SIGNED_IN" && (!current || current.id !== user.id);
      if (!(await sessionGate(user.id, interactive)) || epoch !== sessionEpoch) return;
      store.setState({ user, isAuthenticated: true });
      await store
        .getState()
        .loadProfile(user.id)
        .catch(() => undefined);
      return;
    }
    if (!signingOutAtEvent && !signingOut) {
      sessionEpoch += 1;
      endSessionQuietly();
    }
    store.setState({ ...SIGNED_OUT_STATE });
  }

  return Object.assign(store, { sessionGate, authListener });
}

export type { Profile };

export function bindAuthStoreHook(store: AuthStoreApi) {
  return function useAuthStore<T>(selector: (state: AuthState) => T): T {
    return useStore(store, selector);
  };
}
