import { afterEach, describe, expect, it, vi } from "vitest";
import { createSetupChecklistStore, setupChecklistStorageKey, type ChecklistStorage } from "./setupChecklistStore";

function memoryStorage(): ChecklistStorage & { items: Map<string, string> } {
  const items = new Map<string, string>();
  return { items, getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) };
}

const failing: ChecklistStorage = {
  getItem: () => {
    throw new Error("storage off");
  },
  setItem: () => {
    throw new Error("quota");
  },
};

afterEach(() => vi.restoreAllMocks());

describe("setupChecklistStore", () => {
  it("keeps a dismissal per gym across a restart", () => {
    const storage = memoryStorage();
    const first = createSetupChecklistStore(() => storage);
    first.getState().load("gym-a");
    first.getState().load("gym-b");
    first.getState().dismiss("gym-a");
    expect(storage.items.get("trelnock-gym-desktop-setup-checklist-dismissed:gym-a")).toBe("true");

    const restarted = createSetupChecklistStore(() => storage);
    expect(restarted.getState().loadedByGym["gym-a"]).toBeUndefined();
    restarted.getState().load("gym-a");
    restarted.getState().load("gym-b");
    expect(restarted.getState().dismissedByGym).toEqual({ "gym-a": true, "gym-b": false });
    expect(restarted.getState().loadedByGym).toEqual({ "gym-a": true, "gym-b": true });
  });

  it.each(["false", "TRUE", "1", ""])("does not count the stored value %j as dismissed", (value) => {
    const storage = memoryStorage();
    storage.items.set(setupChecklistStorageKey("g"), value);
    const store = createSetupChecklistStore(() => storage);
    store.getState().load("g");
    expect(store.getState().dismissedByGym.g).toBe(false);
  });

  it("treats unreadable storage as not dismissed and keeps a dismissal it cannot store for this run", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = createSetupChecklistStore(() => failing);
    store.getState().load("g");
    expect(store.getState()).toMatchObject({ dismissedByGym: { g: false }, loadedByGym: { g: true } });
    expect(warn).toHaveBeenCalledWith("[setupChecklist] load failed:", expect.any(Error));

    store.getState().dismiss("g");
    expect(store.getState().dismissedByGym.g).toBe(true);
    expect(warn).toHaveBeenCalledWith("[setupChecklist] persist failed:", expect.any(Error));
  });
});
