/** The state through which screens see synchronisation, and the few actions users take on it. */
import { createStore, type StoreApi } from "zustand/vanilla";
import { discardLocalChange } from "../push/localChanges";
import { getDeadLetteredRows, retryDeadLetteredRows, type DeadLetterEntry } from "../push/pendingRows";
import { removeMarkedRows, removeRefusedCallRows, type RowRemovalDeps } from "../queue/refusedCallCleanup";
import { discardDeadRpc, getDeadRpc, getDeadRpcs, type DeadRpc } from "../queue/rpcQueue";
import {
  getFailures,
  removeCallFailures,
  removeFailure,
  subscribeFailures,
  subscribeFailuresCleared,
  type SyncFailure,
} from "../engine/syncFailures";
import type { SyncService } from "../engine/syncService";
import { refusedCallRowRemoval } from "../engine/refusedCallRowRemoval";
import {
  dismissRemovedElsewhere,
  getRemovedElsewhere,
  refreshRemovedElsewhere,
  subscribeRemovedElsewhere,
  type RemovedElsewhere,
} from "./removedElsewhere";

export interface SyncStoreState {
  isRunning: boolean;
  isSyncing: boolean;
  /** Epoch milliseconds of the last completed cycle. */
  lastSyncAt: number | null;
  lastError: unknown;
  /** The last cycle could not reach the backend. */
  backendUnreachable: boolean;
  /** The last cycle that ran left work undone: the mirror may lack rows until one completes. */
  syncIncomplete: boolean;
  pendingActions: number;
  failedAction: string | null;
  resyncedAction: string | null;
  failures: SyncFailure[];
  deadLettered: DeadLetterEntry[];
  /** Queued calls given up for good. */
  deadCalls: DeadRpc[];
  /** Local changes dropped because their row is gone from the server's view; kept until dismissed. */
  removedElsewhere: readonly RemovedElsewhere[];
  discardEpoch: number;
  refreshDeadLetters(): Promise<void>;
  retryFailures(): Promise<void>;
  discardFailure(table: string, rowId: string): Promise<void>;
  discardDeadCall(id: string): Promise<void>;
  dismissRemovedElsewhere(table: string, rowId: string): Promise<void>;
  syncNow(): Promise<void>;
  dismissResyncNotice(): void;
  /** Drops what belongs to the user who signs out: the refusal notice and the given-up lists. */
  forgetSignedOutUser(): void;
}

export type SyncStore = StoreApi<SyncStoreState>;

export function createSyncStore(service: SyncService, rowRemoval: RowRemovalDeps = refusedCallRowRemoval): SyncStore {
  const store = createStore<SyncStoreState>()((set, get) => ({
    isRunning: false,
    isSyncing: false,
    lastSyncAt: null,
    lastError: null,
    backendUnreachable: false,
    syncIncomplete: false,
    pendingActions: 0,
    failedAction: null,
    resyncedAction: null,
    failures: getFailures(),
    deadLettered: [],
    deadCalls: [],
    removedElsewhere: getRemovedElsewhere(),
    discardEpoch: 0,
    async refreshDeadLetters() {
      try {
        set({ deadLettered: await getDeadLetteredRows() });
      } catch (error) {
        console.error("[syncStore] could not read the given-up rows:", error);
      }
      try {
        set({ deadCalls: await getDeadRpcs() });
      } catch (error) {
        console.error("[syncStore] could not read the given-up calls:", error);
      }
      await refreshRemovedElsewhere();
    },
    async retryFailures() {
      const given = get().deadLettered;
      if (given.length > 0) {
        await retryDeadLetteredRows(given.map((entry) => ({ table: entry.table, rowId: entry.rowId })));
        await get().refreshDeadLetters();
      }
      await service.sync();
    },
    async discardFailure(table, rowId) {
      await discardLocalChange(table, rowId);
      removeFailure(table, rowId);
      await get().refreshDeadLetters();
      set((state) => ({ discardEpoch: state.discardEpoch + 1 }));
      await service.sync();
    },
    async discardDeadCall(id) {
      // The call goes with its optimistic rows, or not at all.
      const entry = await getDeadRpc(id);
      if (entry) await removeRefusedCallRows(entry, rowRemoval);
      else await removeMarkedRows(rowRemoval);
      await discardDeadRpc(id);
      // Screens follow the failure list, so they re-read without being rebuilt under the user.
      removeCallFailures(id);
      await get().refreshDeadLetters();
    },
    dismissRemovedElsewhere,
    syncNow: () => service.sync(),
    dismissResyncNotice: () => set({ resyncedAction: null }),
    forgetSignedOutUser: () => set({ resyncedAction: null, deadLettered: [], deadCalls: [], failedAction: null }),
  }));

  subscribeFailures((failures) => store.setState({ failures }));
  subscribeRemovedElsewhere((removedElsewhere) => store.setState({ removedElsewhere }));
  subscribeFailuresCleared(() => store.getState().forgetSignedOutUser());
  service.engine.subscribe((engine) => {
    store.setState({
      isRunning: engine.isRunning,
      isSyncing: engine.isSyncing,
      lastSyncAt: engine.lastSyncAt,
      lastError: engine.lastError,
      backendUnreachable: engine.backendUnreachable,
      syncIncomplete: engine.incomplete,
    });
    if (!engine.isSyncing) void store.getState().refreshDeadLetters();
  });
  void store.getState().refreshDeadLetters();
  service.subscribeRpcQueueStatus((snapshot) =>
    store.setState({ pendingActions: snapshot.pendingCount, failedAction: snapshot.lastFailedFn }),
  );
  service.subscribeRowGoneOnServer(() => void refreshRemovedElsewhere());
  service.subscribeRpcDeadLetter((entry, error) => {
    console.warn(`[syncStore] RPC ${entry.fn} dead-lettered; re-pulling:`, error);
    store.setState({ resyncedAction: entry.fn });
    void store.getState().refreshDeadLetters();
    service.syncIfConnected().catch((syncError: unknown) => console.error("[syncStore] re-pull failed:", syncError));
  });
  return store;
}
