// One name per thing in every language: what the menu, the page, the status chip and the dashboard call it.
import { describe, expect, it } from "vitest";
import { createI18n } from "./index";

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

describe.each(LANGUAGES)("in %s", (language) => {
  it.each(MENU_AND_TITLE)("the menu entry %s reads as the page title %s", (menu, title) => {
    expect(tr(language).t(menu)).toBe(tr(language).t(title));
  });

  it.each(STATUS_AND_DASHBOARD)("the status %s is the word of the dashboard line %s", (status, line) => {
    for (const count of [1, 3]) {
      expect(tr(language).t(line, { count, amount: "€5" }).toLowerCase()).toContain(tr(language).t(status).toLowerCase());
    }
  });
});
