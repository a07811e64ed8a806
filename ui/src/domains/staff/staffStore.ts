/** `staffStore`: a gym's staff roster from the mirror, and the two staff changes of the staff screen. */
import { createStore, useStore, type StoreApi } from "zustand";
import { toUserMessage } from "../../errors/toUserMessage";
import { listReadStarts } from "../../lib/listReads";
import { authStore } from "../../session/authStore";
import { gymStore } from "../../session/gym/gymStore";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { syncService } from "../../sync/engine/syncService";
import { readStaffRoster } from "./staffReads";
import type { StaffMember } from "./staffRoster";
import { CANCEL_STAFF_INVITE, cancelStaffInvite, removeStaffMembership, settleCancelledInvites, type StaffActor } from "./staffWrites";

export interface StaffState {
  staff: StaffMember[];
  owner: StaffMember | null;
  loaded: boolean;
  /** A read of a gym's roster not held yet runs: a reload of the roster shown leaves this false. */
  loading: boolean;
  error: string | null;
  loadStaff(gymId: string): Promise<void>;
  cancelInvite(gymId: string, profileId: string, role: string): Promise<void>;
  removeStaff(membershipId: string): Promise<void>;
}

type StaffData = Pick<StaffState, "staff" | "owner" | "loaded" | "loading" | "error">;

export const INITIAL_STAFF_STATE: StaffData = { staff: [], owner: null, loaded: false, loading: false, error: null };

export interface StaffStoreDeps {
  sync: { syncAfterWrite(): Promise<void>; refreshRpcQueueStatus(): Promise<void> };
  actor(): StaffActor;
  now?: () => number;
}

export interface StaffStore extends StoreApi<StaffState> {
  reset(): void;
  /** The gym of the latest load, or null. */
  loadedGym(): string | null;
}

const LOG = "[staffStore]";

export function createStaffStore(deps: StaffStoreDeps): StaffStore {
  const now = deps.now ?? (() => Date.now());
  const writeDeps = { refreshRpcQueueStatus: () => deps.sync.refreshRpcQueueStatus(), now, actor: deps.actor };
  // Only the latest load may set the roster: a slow read for the previous gym must not replace it.
  let latestLoad = 0;
  let lastGym: string | null = null;
  // The gym whose roster the state holds, once a read of it answered.
  let heldGym: string | null = null;

  const store = createStore<StaffState>()((set, get) => {
    function syncInBackground(): void {
      deps.sync.syncAfterWrite().catch((error: unknown) => console.warn(`${LOG} background sync failed:`, error));
    }

    async function loadStaff(gymId: string): Promise<void> {
      const ticket = ++latestLoad;
      // Another gym's roster is never shown while this one loads.
      const otherGym = lastGym !== gymId;
      lastGym = gymId;
      if (otherGym) heldGym = null;
      // A reload of the roster shown keeps it on screen until the new one replaces it.
      const start = listReadStarts(heldGym, gymId);
      set(otherGym ? { ...start, staff: [], owner: null } : start);
      try {
        try {
          await settleCancelledInvites(gymId);
        } catch (error) {
          console.warn(`${LOG} cancelled invitations not settled:`, error);
        }
        const roster = await readStaffRoster(gymId);
        if (ticket === latestLoad) {
          heldGym = gymId;
          set({ ...roster, loading: false, loaded: true });
        }
      } catch (error) {
        if (ticket === latestLoad) set({ error: toUserMessage(error), loading: false });
        throw error;
      }
    }

    async function cancelInvite(gymId: string, profileId: string, role: string): Promise<void> {
      await cancelStaffInvite(writeDeps, gymId, profileId, role);
      syncInBackground();
      await get().loadStaff(gymId);
    }

    async function removeStaff(membershipId: string): Promise<void> {
      const gymId = await removeStaffMembership(writeDeps, membershipId);
      syncInBackground();
      await get().loadStaff(gymId);
    }

    return { ...INITIAL_STAFF_STATE, loadStaff, cancelInvite, removeStaff };
  });

  return Object.assign(store, {
    reset() {
      latestLoad += 1;
      lastGym = null;
      heldGym = null;
      store.setState({ ...INITIAL_STAFF_STATE });
    },
    loadedGym: () => lastGym,
  });
}

export const staffStore: StaffStore = createStaffStore({
  sync: syncService,
  actor: () => ({ profileId: authStore.getState().profile?.id ?? null, role: gymStore.getState().membership?.role }),
});

registerDomainStoreReset("staffStore", () => staffStore.reset());

// A refused cancellation brings the invitation back on screen at once.
syncService.subscribeRpcDeadLetter((entry) => {
  const gymId = staffStore.loadedGym();
  if (entry.fn !== CANCEL_STAFF_INVITE || !gymId || entry.args.p_gym_id !== gymId) return;
  staffStore
    .getState()
    .loadStaff(gymId)
    .catch((error: unknown) => console.warn(`${LOG} reload after a refused cancellation failed:`, error));
});

export function useStaffStore<T>(selector: (state: StaffState) => T): T {
  return useStore(staffStore, selector);
}
