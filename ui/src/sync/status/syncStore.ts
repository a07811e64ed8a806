/** The front-end's one sync status store, created at load. */
import { useStore } from "zustand";
import { createSyncStore, type SyncStoreState } from "./syncStatusStore";
import { syncService } from "../engine/syncService";

export const syncStore = createSyncStore(syncService);

export function useSyncStore<T>(selector: (state: SyncStoreState) => T): T {
  return useStore(syncStore, selector);
}
