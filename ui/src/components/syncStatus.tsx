import { createContext, useContext, type ReactNode } from "react";
import { createStore, useStore, type StoreApi } from "zustand";
import type { DeadLetterEntry } from "../sync/push/pendingRows";
import type { DeadRpc } from "../sync/queue/rpcQueue";
import type { SyncFailure } from "../sync/engine/syncFailures";
import type { RemovedElsewhere } from "../sync/status/removedElsewhere";

/** What the shell reads from the sync status store and the actions it offers. */
export interface SyncStatusView {
  isSyncing: boolean;
  lastSyncAt: number | Date | null;
  pendingActions: number;
  /** The last cycle could not reach the backend. */
  backendUnreachable: boolean;
  /** The last cycle left work undone. */
  syncIncomplete: boolean;
  failedAction: string | null;
  failures: SyncFailure[];
  deadLettered: DeadLetterEntry[];
  deadCalls: DeadRpc[];
  /** Local changes dropped because their row is gone from the server's view, until dismissed. */
  removedElsewhere: readonly RemovedElsewhere[];
  resyncedAction: string | null;
  discardEpoch: number;
  retryFailures(): Promise<void>;
  discardFailure(table: string, rowId: string): Promise<void>;
  discardDeadCall(id: string): Promise<void>;
  dismissRemovedElsewhere(table: string, rowId: string): Promise<void>;
  dismissResyncNotice(): void;
}

export function createIdleSyncStatus(): StoreApi<SyncStatusView> {
  return createStore<SyncStatusView>()((set) => ({
    isSyncing: false,
    lastSyncAt: null,
    pendingActions: 0,
    backendUnreachable: false,
    syncIncomplete: false,
    failedAction: null,
    failures: [],
    deadLettered: [],
    deadCalls: [],
    removedElsewhere: [],
    resyncedAction: null,
    discardEpoch: 0,
    retryFailures: async () => {},
    discardFailure: async () => {},
    discardDeadCall: async () => {},
    dismissRemovedElsewhere: async (table, rowId) =>
      set((state) => ({ removedElsewhere: state.removedElsewhere.filter((r) => !(r.table === table && r.rowId === rowId)) })),
    dismissResyncNotice: () => set({ resyncedAction: null }),
  }));
}

const SyncStatusContext = createContext<StoreApi<SyncStatusView> | null>(null);
const fallback = createIdleSyncStatus();

export function SyncStatusProvider({ store, children }: { store: StoreApi<SyncStatusView>; children: ReactNode }) {
  return <SyncStatusContext.Provider value={store}>{children}</SyncStatusContext.Provider>;
}

export function useSyncStatus<T>(selector: (state: SyncStatusView) => T): T {
  return useStore(useContext(SyncStatusContext) ?? fallback, selector);
}

export function instantMs(value: number | Date | null): number | null {
  if (value === null) return null;
  return typeof value === "number" ? value : value.getTime();
}
