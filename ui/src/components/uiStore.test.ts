import { afterEach, describe, expect, it, vi } from "vitest";
import { createUiStore, readStoredTheme, type UiStoreDeps } from "./uiStore";

class MemoryStorage {
  items = new Map<string, string>();
  failWrites = false;
  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }
  getItem(key: string) {
    return this.items.has(key) ? this.items.get(key)! : null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error("QuotaExceededError");
    this.items.set(key, value);
  }
}

function fakeSystem(initiallyDark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initiallyDark,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  return {
    matchMedia: () => query as unknown as MediaQueryList,
    listenerCount: () => listeners.size,
    switchTo(dark: boolean) {
      query.matches = dark;
      listeners.forEach((listener) => listener());
    },
  };
}

function setup(initial: Record<string, string> = {}, systemDark = true) {
  const storage = new MemoryStorage(initial);
  const system = fakeSystem(systemDark);
  const root = document.createElement("html");
  const changeLanguage = vi.fn(async () => undefined);
  const setNativeTheme = vi.fn(async () => undefined);
  const deps: UiStoreDeps = {
    storage,
    matchMedia: system.matchMedia,
    root,
    i18n: { changeLanguage } as unknown as UiStoreDeps["i18n"],
    setNativeTheme,
  };
  return { store: createUiStore(deps), storage, system, root, changeLanguage, setNativeTheme };
}

afterEach(() => vi.restoreAllMocks());

describe("stored theme", () => {
  it.each([
    ["nothing stored", {}, "dark"],
    ["a valid theme", { "trelnock-gymadmin-theme": "system" }, "system"],
    ["only the older dark key holding false", { "trelnock-gymadmin-dark-mode": "false" }, "light"],
    ["only the older dark key holding true", { "trelnock-gymadmin-dark-mode": "true" }, "dark"],
    ["an invalid theme beside the older key", { "trelnock-gymadmin-theme": "blue", "trelnock-gymadmin-dark-mode": "no" }, "light"],
  ])("%s gives %s", (_name, initial, theme) => {
    expect(readStoredTheme(new MemoryStorage(initial))).toBe(theme);
  });

  it("counts unreadable storage as nothing stored", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => {} };
    expect(readStoredTheme(broken)).toBe("dark");
  });
});

describe("uiStore", () => {
  it("starts dark with nothing stored, and applies the theme to the page and the window at once", () => {
    const { store, root, setNativeTheme } = setup();
    expect(store.getState()).toMatchObject({ theme: "dark", darkMode: true, language: "en", sidebarCollapsed: false });
    expect(root.classList.contains("dark")).toBe(true);
    expect(setNativeTheme).toHaveBeenCalledWith("dark");
  });

  it("follows the system while the theme is system, and stops after an explicit choice", () => {
    const { store, system, root, setNativeTheme } = setup({ "trelnock-gymadmin-theme": "system" }, true);
    expect(store.getState().darkMode).toBe(true);
    expect(setNativeTheme).toHaveBeenLastCalledWith(null);

    system.switchTo(false);
    expect(store.getState().darkMode).toBe(false);
    expect(root.classList.contains("dark")).toBe(false);

    store.getState().setTheme("dark");
    expect(system.listenerCount()).toBe(0);
    system.switchTo(false);
    expect(store.getState().darkMode).toBe(true);
    expect(root.classList.contains("dark")).toBe(true);
  });

  it("keeps a single system listener across repeated choices of system", () => {
    const { store, system } = setup({ "trelnock-gymadmin-theme": "system" });
    store.getState().setTheme("system");
    store.getState().setTheme("system");
    expect(system.listenerCount()).toBe(1);
  });

  it("toggling from system while the system is dark stores light", () => {
    const { store, storage } = setup({ "trelnock-gymadmin-theme": "system" }, true);
    store.getState().toggleDarkMode();
    expect(storage.getItem("trelnock-gymadmin-theme")).toBe("light");
    expect(store.getState()).toMatchObject({ theme: "light", darkMode: false });
  });

  it("still applies a theme that cannot be stored", () => {
    const { store, storage, root } = setup({ "trelnock-gymadmin-theme": "dark" });
    storage.failWrites = true;
    store.getState().setDarkMode(false);
    expect(store.getState().theme).toBe("light");
    expect(root.classList.contains("dark")).toBe(false);
  });

  it("ignores a failing native theme call", () => {
    const { store, setNativeTheme } = setup();
    setNativeTheme.mockImplementation(() => Promise.reject(new Error("not in the host")));
    expect(() => store.getState().setTheme("light")).not.toThrow();
    expect(store.getState().darkMode).toBe(false);
  });

  it("switches and stores the language, and names it on the page", () => {
    const { store, storage, changeLanguage, root } = setup({ "trelnock-gymadmin-language": "it" });
    expect(store.getState().language).toBe("it");
    expect(root.lang).toBe("it");
    store.getState().setLanguage("es");
    expect(changeLanguage).toHaveBeenCalledWith("es");
    expect(storage.getItem("trelnock-gymadmin-language")).toBe("es");
    expect(store.getState().language).toBe("es");
    expect(root.lang).toBe("es");
  });

  it("names on the page the language the translations start in, which may be the system's", () => {
    const root = document.createElement("html");
    createUiStore({
      storage: new MemoryStorage(),
      matchMedia: null,
      root,
      i18n: { changeLanguage: async () => undefined, language: "it" } as unknown as UiStoreDeps["i18n"],
      setNativeTheme: async () => undefined,
    });
    expect(root.lang).toBe("it");
  });

  it("stores the sidebar state", () => {
    const { store, storage } = setup({ "trelnock-gymadmin-sidebar-collapsed": "true" });
    expect(store.getState().sidebarCollapsed).toBe(true);
    store.getState().toggleSidebar();
    expect(storage.getItem("trelnock-gymadmin-sidebar-collapsed")).toBe("false");
    expect(store.getState().sidebarCollapsed).toBe(false);
  });

  it("counts the system as dark where the preference cannot be evaluated", () => {
    const storage = new MemoryStorage({ "trelnock-gymadmin-theme": "system" });
    const store = createUiStore({
      storage,
      matchMedia: null,
      root: document.createElement("html"),
      i18n: { changeLanguage: async () => undefined } as unknown as UiStoreDeps["i18n"],
      setNativeTheme: async () => undefined,
    });
    expect(store.getState().darkMode).toBe(true);
  });
});
