import { initializeDatabase } from "../lib/db";
import { toUserMessage } from "../errors";
import { getLocalOwnerId, setLocalOwnerId, wipeLocalData } from "../sync/push/localChanges";
import { clearFailures } from "../sync/engine/syncFailures";
import { syncService } from "../sync/engine/syncService";
import { backendClient } from "../backend/backendClient";
import { releaseHeldTombstones } from "./releaseHeldTombstones";
import { sessionInbox } from "./sessionInbox";
import { resetDomainStore, resetDomainStores } from "./resetDomainStores";
import { bindAuthStoreHook, createAuthStore } from "./sessionStore";

export { LocalDataNotReadyError, type LocalOwnershipOutcome } from "./localOwnershipGate";
export { SIGN_OUT_FLUSH_MS, type AuthState, type AuthUser, type ProfilePatch } from "./sessionStore";
export { notificationPrefsPatch } from "./notificationPrefsPatch";
export { resetDomainStores } from "./resetDomainStores";

/** The session of this device: one store for the whole process. */
export const authStore = createAuthStore({
  backend: backendClient,
  initializeDatabase,
  owner: { getLocalOwnerId, setLocalOwnerId, wipeLocalData },
  sync: {
    initialize: () => syncService.initialize(),
    stop: () => syncService.stop(),
    sync: () => syncService.sync(),
    syncIfConnected: () => syncService.syncIfConnected(),
    clearFailures,
  },
  inbox: sessionInbox,
  resetDomainStores,
  resetDomainStore,
  releaseHeldTombstones: () => releaseHeldTombstones(),
  toUserMessage,
  defer: (work) => {
    setTimeout(work, 0);
  },
});

export const useAuthStore = bindAuthStoreHook(authStore);

export const sessionGate = authStore.sessionGate;
export const authListener = authStore.authListener;
