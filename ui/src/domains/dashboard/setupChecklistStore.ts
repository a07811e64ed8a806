/** `setupChecklistStore`: whether each gym's setup checklist was dismissed on this machine. */
import { createStore, useStore, type StoreApi } from "zustand";

export interface SetupChecklistState {
  dismissedByGym: Record<string, boolean>;
  loadedByGym: Record<string, boolean>;
  load(gymId: string): void;
  dismiss(gymId: string): void;
}

/** The part of local storage the store uses; either call may throw (storage off, quota full). */
export interface ChecklistStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

const LOG = "[setupChecklist]";
const STORAGE_PREFIX = "trelnock-gym-desktop-setup-checklist-dismissed:";

export function setupChecklistStorageKey(gymId: string): string {
  return STORAGE_PREFIX + gymId;
}

export function createSetupChecklistStore(storage: () => ChecklistStorage): StoreApi<SetupChecklistState> {
  return createStore<SetupChecklistState>()((set) => ({
    dismissedByGym: {},
    loadedByGym: {},

    load(gymId) {
      let dismissed = false;
      try {
        dismissed = storage().getItem(setupChecklistStorageKey(gymId)) === "true";
      } catch (error) {
        console.warn(`${LOG} load failed:`, error);
      }
      set((state) => ({
        dismissedByGym: { ...state.dismissedByGym, [gymId]: dismissed },
        loadedByGym: { ...state.loadedByGym, [gymId]: true },
      }));
    },

    dismiss(gymId) {
      set((state) => ({ dismissedByGym: { ...state.dismissedByGym, [gymId]: true } }));
      try {
        storage().setItem(setupChecklistStorageKey(gymId), "true");
      } catch (error) {
        console.warn(`${LOG} persist failed:`, error);
      }
    },
  }));
}

export const setupChecklistStore = createSetupChecklistStore(() => window.localStorage);

export function useSetupChecklistStore<T>(selector: (state: SetupChecklistState) => T): T {
  return useStore(setupChecklistStore, selector);
}
