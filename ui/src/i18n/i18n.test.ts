import { describe, expect, it } from "vitest";
import { createI18n, initialLanguage, localeTag, supportedLanguages, type LanguageSources } from "./index";

function sources(stored: string | null, system: string | undefined): LanguageSources {
  return { storedLanguage: () => stored, systemLanguage: () => system };
}

describe("initial language", () => {
  it.each([
    ["a stored language wins over the system", sources("it", "es-AR"), "it"],
    ["the system language loses its region", sources(null, "es-AR"), "es"],
    ["a system language without a table is kept", sources(null, "fr-FR"), "fr"],
    ["an empty stored value counts as none", sources("", "it-IT"), "it"],
    ["nothing at all gives English", sources(null, undefined), "en"],
    ["the C locale names no language and gives English", sources(null, "C"), "en"],
    ["the POSIX locale gives English", sources(null, "POSIX"), "en"],
    ["a C locale with its encoding gives English", sources(null, "C.UTF-8"), "en"],
    ["a system locale in POSIX form loses region and encoding", sources(null, "it_IT.UTF-8"), "it"],
    ["a stored C falls through to the system language", sources("C", "es-AR"), "es"],
  ])("%s", (_name, src, expected) => {
    expect(initialLanguage(src)).toBe(expected);
  });

  it("treats unreadable storage as nothing stored", () => {
    const throwing: LanguageSources = {
      storedLanguage: () => {
        throw new Error("storage disabled");
      },
      systemLanguage: () => "es-AR",
    };
    expect(initialLanguage(throwing)).toBe("es");
  });
});

describe("a run under the C locale", () => {
  it("names currencies in English, so searching dollar finds the dollar", () => {
    const language = initialLanguage(sources(null, "C"));
    expect(new Intl.DisplayNames([language], { type: "currency" }).of("USD")).toBe("US Dollar");
  });
});

describe("translation lookups", () => {
  it("follows the system language on a first run: es-AR gives Spanish, fr-FR gives English texts", () => {
    const es = createI18n(initialLanguage(sources(null, "es-AR")));
    expect(es.t("common.close")).toBe("Cerrar");
    expect(localeTag(es.language)).toBe("es-ES");

    const fr = createI18n(initialLanguage(sources(null, "fr-FR")));
    expect(fr.language).toBe("fr");
    expect(fr.t("common.close")).toBe("Close");
    expect(localeTag(fr.language)).toBe("es-ES");
  });

  it("falls back to the default text, then to the key itself", () => {
    const i18n = createI18n("it");
    expect(i18n.t("nope.missing", { defaultValue: "Fallback" })).toBe("Fallback");
    expect(i18n.t("nope.missing")).toBe("nope.missing");
  });

  it("inserts placeholder values as they are, markup included", () => {
    const i18n = createI18n("en");
    expect(i18n.t("status.overdueWithAmount", { amount: "<b>$5</b> & co" })).toBe("Overdue · <b>$5</b> & co");
  });

  const pluralTables = {
    en: { sync: { pill: { waiting_one: "{{count}} waiting (one)", waiting_other: "{{count}} waiting" } } },
    es: { sync: { pill: { waiting_one: "{{count}} en espera (uno)", waiting_other: "{{count}} en espera" } } },
    it: { sync: { pill: { waiting_one: "{{count}} in attesa (uno)", waiting_other: "{{count}} in attesa" } } },
  };

  it.each([
    ["en", 1, "1 waiting (one)"],
    ["en", 0, "0 waiting"],
    ["en", 3, "3 waiting"],
    ["es", 1, "1 en espera (uno)"],
    ["es", 2, "2 en espera"],
    // Spanish and Italian treat a million as "many"; it must still read the table's "_other" form.
    ["es", 1_000_000, "1000000 en espera"],
    ["it", 1_000_000, "1000000 in attesa"],
  ])("%s with count %d picks the right plural form", (language, count, expected) => {
    const i18n = createI18n(language, { tables: pluralTables });
    expect(i18n.t("sync.pill.waiting", { count })).toBe(expected);
  });

  it("changing the language redraws lookups in the new table", async () => {
    const i18n = createI18n("en");
    await i18n.changeLanguage("it");
    expect(i18n.t("common.cancel")).toBe("Annulla");
  });
});

describe("locale tags", () => {
  it.each([
    ["en", "en-US"],
    ["it", "it-IT"],
    ["es", "es-ES"],
    ["fr", "es-ES"],
    ["", "es-ES"],
    ["toString", "es-ES"],
  ])("%j formats as %s", (language, tag) => {
    expect(localeTag(language)).toBe(tag);
  });

  it("lists the languages in the order of the language choice", () => {
    expect(supportedLanguages).toEqual(["en", "es", "it"]);
  });
});
