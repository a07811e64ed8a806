import i18next, { type i18n as I18n, type Resource } from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./en.json";
import es from "./es.json";
import it from "./it.json";

export const LANGUAGE_STORAGE_KEY = "trelnock-gymadmin-language";
export const FALLBACK_LANGUAGE = "en";

export const supportedLanguages = ["en", "es", "it"] as const;
export type SupportedLanguage = (typeof supportedLanguages)[number];

export const translationTables: Record<SupportedLanguage, Record<string, unknown>> = { en, es, it };

const LOCALE_TAGS: Record<string, string> = { en: "en-US", it: "it-IT", es: "es-ES" };

/** Formatting locale of a UI language; anything without a table of its own formats as Spanish. */
export function localeTag(language: string): string {
  return Object.hasOwn(LOCALE_TAGS, language) ? LOCALE_TAGS[language] : "es-ES";
}

export interface LanguageSources {
  storedLanguage(): string | null | undefined;
  systemLanguage(): string | null | undefined;
}

/**
 * The language part of a locale ("es-AR", "it_IT.UTF-8" → "es", "it"), or null when there is none:
 * the system locales "C" and "POSIX" name no language, and Intl would reject them.
 */
export function languageOfLocale(locale: string | null | undefined): string | null {
  const base = (locale ?? "").trim().split(/[-_.@]/)[0].toLowerCase();
  return /^[a-z]{2,3}$/.test(base) ? base : null;
}

/** Stored choice, else the system language without its region, else English; neither is checked against the tables. */
export function initialLanguage(sources: LanguageSources): string {
  let stored: string | null | undefined;
  try {
    stored = sources.storedLanguage();
  } catch {
    stored = null;
  }
  const storedLanguage = languageOfLocale(stored);
  if (storedLanguage) return storedLanguage;
  return languageOfLocale(sources.systemLanguage()) ?? FALLBACK_LANGUAGE;
}

export const browserLanguageSources: LanguageSources = {
  storedLanguage: () => window.localStorage.getItem(LANGUAGE_STORAGE_KEY),
  systemLanguage: () => (typeof navigator === "undefined" ? undefined : navigator.language),
};

interface PluralResolverLike {
  getSuffix(code: string, count: number, options?: Record<string, unknown>): string;
}

/**
 * The tables hold only "_one" and "_other" forms. Spanish and Italian also have a "many" category
 * (for millions), which would otherwise miss the table and fall back to English.
 */
function collapsePluralCategories(instance: I18n): void {
  const resolver = instance.services.pluralResolver as PluralResolverLike;
  const original = resolver.getSuffix.bind(resolver);
  resolver.getSuffix = (code, count, options) => {
    const suffix = original(code, count, options);
    if (options?.ordinal) return suffix;
    return suffix.endsWith("_one") ? suffix : suffix.replace(/_(zero|two|few|many)$/, "_other");
  };
}

export interface CreateI18nOptions {
  tables?: Record<string, Record<string, unknown>>;
  bindToReact?: boolean;
}

/** A fully initialised translation instance; the tables are bundled, so nothing loads asynchronously. */
export function createI18n(language: string, options: CreateI18nOptions = {}): I18n {
  const tables = options.tables ?? translationTables;
  const resources: Resource = {};
  for (const [code, table] of Object.entries(tables)) resources[code] = { translation: table };
  const instance = i18next.createInstance();
  if (options.bindToReact) instance.use(initReactI18next);
  void instance.init({
    resources,
    lng: language,
    fallbackLng: FALLBACK_LANGUAGE,
    initAsync: false,
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  });
  collapsePluralCategories(instance);
  return instance;
}

export const i18n: I18n = createI18n(initialLanguage(browserLanguageSources), { bindToReact: true });

export default i18n;
