// The texts the data layer names by key (days, roles, service refusals) are in the tables as they stand.
import { describe, expect, it } from "vitest";
import { createI18n, translationTables } from "../i18n";
import { ROLE_TEXTS_EN } from "./rolePolicy";
import { routineDayTitle } from "./routines/routineDayLabel";
import { SERVICE_ERROR_TEXTS_EN } from "./serviceErrors";

function flatten(table: Record<string, unknown>, prefix = "", out = new Map<string, unknown>()): Map<string, unknown> {
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (value !== null && typeof value === "object" && !Array.isArray(value)) flatten(value as Record<string, unknown>, path, out);
    else out.set(path, value);
  }
  return out;
}

const english = flatten(translationTables.en as Record<string, unknown>);

describe("families of the data and sync layers", () => {
  const DAYS_EN = {
    "days.sunday": "Sunday",
    "days.monday": "Monday",
    "days.tuesday": "Tuesday",
    "days.wednesday": "Wednesday",
    "days.thursday": "Thursday",
    "days.friday": "Friday",
    "days.saturday": "Saturday",
  };

  it.each([
    ["days", DAYS_EN],
    ["roles", ROLE_TEXTS_EN],
    ["services.errors", SERVICE_ERROR_TEXTS_EN],
  ])("%s is in the tables with its English texts", (_family, texts) => {
    const missing = Object.entries(texts).filter(([key, text]) => english.get(key) !== text);
    expect(missing).toEqual([]);
  });

  it.each([
    ["en", "Legs · Monday", "Thursday"],
    ["es", "Legs · Lunes", "Jueves"],
    ["it", "Legs · Lunedì", "Giovedì"],
  ])("labels routine days in %s", (language, named, placeholder) => {
    const t = createI18n(language).t;
    expect(routineDayTitle({ dayName: "Legs", weekday: 1 }, t, 0)).toBe(named);
    expect(routineDayTitle({ dayName: "day-3", weekday: null }, t, 0)).toBe(placeholder);
  });
});
