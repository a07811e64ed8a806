import { createStore, useStore, type StoreApi } from "zustand";
import type { i18n as I18n } from "i18next";
import { i18n as appI18n, LANGUAGE_STORAGE_KEY } from "../i18n";
import { invoke } from "../native/invoke";

export type ThemePreference = "light" | "dark" | "system";

export const THEME_STORAGE_KEY = "trelnock-gymadmin-theme";
export const LEGACY_DARK_MODE_STORAGE_KEY = "trelnock-gymadmin-dark-mode";
export const SIDEBAR_COLLAPSED_STORAGE_KEY = "trelnock-gymadmin-sidebar-collapsed";
export { LANGUAGE_STORAGE_KEY };

const SYSTEM_DARK_QUERY = "(prefers-color-scheme: dark)";
const MAIN_WINDOW_LABEL = "main";

export interface UiState {
  language: string;
  theme: ThemePreference;
  darkMode: boolean;
  sidebarCollapsed: boolean;
  setLanguage(language: string): void;
  setTheme(theme: ThemePreference): void;
  setDarkMode(dark: boolean): void;
  toggleDarkMode(): void;
  setSidebarCollapsed(collapsed: boolean): void;
  toggleSidebar(): void;
}

export interface UiStoreDeps {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  matchMedia: ((query: string) => MediaQueryList) | null;
  root: HTMLElement;
  i18n: Pick<I18n, "changeLanguage" | "language">;
  setNativeTheme(value: "light" | "dark" | null): Promise<unknown>;
}

function isThemePreference(value: unknown): value is ThemePreference {
  return value === "light" || value === "dark" || value === "system";
}

function readItem(storage: UiStoreDeps["storage"], key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

function writeItem(storage: UiStoreDeps["storage"], key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // A preference that cannot be stored still applies until the page closes.
  }
}

export function readStoredTheme(storage: UiStoreDeps["storage"]): ThemePreference {
  const stored = readItem(storage, THEME_STORAGE_KEY);
  if (isThemePreference(stored)) return stored;
  const legacy = readItem(storage, LEGACY_DARK_MODE_STORAGE_KEY);
  if (legacy !== null) return legacy === "true" ? "dark" : "light";
  return "dark";
}

export function createUiStore(deps: UiStoreDeps): StoreApi<UiState> {
  const systemQuery = (): MediaQueryList | null => {
    try {
      return deps.matchMedia ? deps.matchMedia(SYSTEM_DARK_QUERY) : null;
    } catch {
      return null;
    }
  };
  // Where the preference cannot be evaluated, the system counts as dark.
  const systemPrefersDark = () => systemQuery()?.matches ?? true;

  const applyTheme = (theme: ThemePreference): boolean => {
    const dark = theme === "system" ? systemPrefersDark() : theme === "dark";
    deps.root.classList.toggle("dark", dark);
    const nativeValue = theme === "system" ? null : theme;
    try {
      deps.setNativeTheme(nativeValue).catch(() => {});
    } catch {
      // Outside the desktop host, or the window refused: the page theme stands regardless.
    }
    return dark;
  };

  // The page says which language it shows, so a screen reader speaks it in that language.
  const markLanguage = (language: string) => {
    deps.root.lang = language;
  };
  markLanguage(deps.i18n.language || readItem(deps.storage, LANGUAGE_STORAGE_KEY) || "en");

  let removeSystemListener: (() => void) | null = null;

  const storedTheme = readStoredTheme(deps.storage);
  const store = createStore<UiState>()((set, get) => {
    const armSystemListener = (theme: ThemePreference) => {
      removeSystemListener?.();
      removeSystemListener = null;
      if (theme !== "system") return;
      const query = systemQuery();
      if (!query) return;
      const onChange = () => {
        if (get().theme !== "system") return;
        set({ darkMode: applyTheme("system") });
      };
      query.addEventListener("change", onChange);
      removeSystemListener = () => query.removeEventListener("change", onChange);
    };

    const setTheme = (theme: ThemePreference) => {
      writeItem(deps.storage, THEME_STORAGE_KEY, theme);
      set({ theme, darkMode: applyTheme(theme) });
      armSystemListener(theme);
    };

    armSystemListener(storedTheme);

    return {
      language: readItem(deps.storage, LANGUAGE_STORAGE_KEY) || "en",
      theme: storedTheme,
      darkMode: applyTheme(storedTheme),
      sidebarCollapsed: readItem(deps.storage, SIDEBAR_COLLAPSED_STORAGE_KEY) === "true",
      setLanguage: (language) => {
        void deps.i18n.changeLanguage(language);
        markLanguage(language);
        writeItem(deps.storage, LANGUAGE_STORAGE_KEY, language);
        set({ language });
      },
      setTheme,
      setDarkMode: (dark) => setTheme(dark ? "dark" : "light"),
      toggleDarkMode: () => setTheme(get().darkMode ? "light" : "dark"),
      setSidebarCollapsed: (collapsed) => {
        writeItem(deps.storage, SIDEBAR_COLLAPSED_STORAGE_KEY, collapsed ? "true" : "false");
        set({ sidebarCollapsed: collapsed });
      },
      toggleSidebar: () => {
        const collapsed = !get().sidebarCollapsed;
        writeItem(deps.storage, SIDEBAR_COLLAPSED_STORAGE_KEY, collapsed ? "true" : "false");
        set({ sidebarCollapsed: collapsed });
      },
    };
  });
  return store;
}

function browserStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export const uiStore: StoreApi<UiState> = createUiStore({
  storage: browserStorage(),
  matchMedia: typeof window.matchMedia === "function" ? (query) => window.matchMedia(query) : null,
  root: document.documentElement,
  i18n: appI18n,
  // A null theme lets the window follow the system.
  setNativeTheme: (theme) => invoke("plugin:window|set_theme", { label: MAIN_WINDOW_LABEL, theme }),
});

export function useUiStore<T>(selector: (state: UiState) => T): T {
  return useStore(uiStore, selector);
}
