// One name per thing in every language: what the menu, the page, the status chip and the dashboard call it.
import { describe, expect, it } from "vitest";
import { createI18n, translationTables } from "./index";

const LANGUAGES = ["en", "es", "it"] as const;

// Each sidebar entry and the heading of the screen it opens.
const MENU_AND_TITLE: readonly [string, string][] = [
  ["navigation.agenda", "services.agenda.title"],
  ["navigation.availability", "services.availability.title"],
  ["navigation.classes", "classes.title"],
  ["navigation.clients", "clients.title"],
  ["navigation.finances", "finances.title"],
  ["navigation.patients", "services.patients.title"],
  ["navigation.routines", "routines.title"],
  ["navigation.services", "services.title"],
  ["navigation.settings", "settings.title"],
  ["navigation.staff", "staff.title"],
];

// A member's payment status and the dashboard line that counts members in it.
const STATUS_AND_DASHBOARD: readonly [string, string][] = [
  ["status.overdue", "dashboard.needsAttention.overdueNoAmount"],
  ["status.overdue", "dashboard.needsAttention.overdue"],
  ["status.dueToday", "dashboard.needsAttention.dueToday"],
];

const translators = new Map<string, ReturnType<typeof createI18n>>(LANGUAGES.map((language) => [language, createI18n(language)]));
const tr = (language: string) => translators.get(language)!;

// A pending staff member reads the same on Staff and among the practitioners.
const SAME_TEXT: readonly [string, string][] = [["services.practitioners.invited", "status.pending"]];

// Texts that name the gym's owner use the role's own word.
const OWNER_TEXTS = ["staff.actions.owner", "settings.transferOwnershipSelect", "settings.appTagline", "staff.errors.notAllowed"];

describe.each(LANGUAGES)("in %s", (language) => {
  it.each(SAME_TEXT)("%s reads as %s", (one, other) => {
    expect(tr(language).t(one)).toBe(tr(language).t(other));
  });

  it.each(OWNER_TEXTS)("%s names the owner with the role's word", (key) => {
    // The stem, so that a plural ("titolari") counts too.
    const stem = tr(language).t("roles.owner").toLowerCase().replace(/[aeo]$/, "");
    expect(tr(language).t(key).toLowerCase()).toContain(stem);
  });

  it.each(MENU_AND_TITLE)("the menu entry %s reads as the page title %s", (menu, title) => {
    expect(tr(language).t(menu)).toBe(tr(language).t(title));
  });

  it.each(STATUS_AND_DASHBOARD)("the status %s is the word of the dashboard line %s", (status, line) => {
    for (const count of [1, 3]) {
      expect(tr(language).t(line, { count, amount: "€5" }).toLowerCase()).toContain(tr(language).t(status).toLowerCase());
    }
  });
});

// Spanish speaks to the user as tú: no vos, no sos, no imperative or present with the stress on its last vowel.
describe("Spanish form of address", () => {
  const STRESSED_END = /(?<![\p{L}])(\p{L}+(?:á|é|í)s?)(?![\p{L}])/gu;
  const NOT_VOSEO = new Set(["está", "están", "estás", "esté", "más", "aquí", "ahí", "allí", "así", "sí", "después", "además", "también", "través", "demás", "país", "quién", "qué", "cuál", "cómo", "dónde", "cuándo"]);

  function texts(table: unknown, out: string[] = []): string[] {
    if (typeof table === "string") out.push(table);
    else if (table && typeof table === "object") for (const value of Object.values(table)) texts(value, out);
    return out;
  }

  it("uses tú throughout", () => {
    const found = texts(translationTables.es).flatMap((text) => {
      const words = [...text.matchAll(STRESSED_END)].map((m) => m[1]).filter((w) => !NOT_VOSEO.has(w.toLowerCase()) && !/(rá|rás|ía|ías)$/.test(w));
      return /\b(vos|sos)\b/i.test(text) ? [...words, text] : words;
    });
    expect(found).toEqual([]);
  });
});

// Counts that stand beside a noun: one of them reads in the singular.
describe.each(LANGUAGES)("counts in %s", (language) => {
  it.each([
    ["services.practitioners.summaryServices", {}],
    ["services.practitioners.summaryWindows", {}],
    ["services.practitioners.summaryTimeOff", {}],
    ["services.packs.collectSubject", { name: "Ana" }],
    ["services.agenda.seats", { taken: 0 }],
  ] as const)("%s has a singular for one", (key, values) => {
    const one = tr(language).t(key, { ...values, count: 1 });
    const two = tr(language).t(key, { ...values, count: 2 });
    expect(one.replace("1", "#")).not.toBe(two.replace("2", "#"));
  });
});

// Counts whose verb or participle agrees with them where the language asks for it.
describe.each(["es", "it"] as const)("agreeing counts in %s", (language) => {
  it.each([
    ["services.packs.balance", { remaining: 1, total: 10 }],
    ["routines.showMore", {}],
  ] as const)("%s reads in the singular for one", (key, values) => {
    const one = tr(language).t(key, { ...values, count: 1 });
    const two = tr(language).t(key, { ...values, count: 2, remaining: 2 });
    expect(one.replace("1", "#")).not.toBe(two.replace("2", "#"));
  });
});
