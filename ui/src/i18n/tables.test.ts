import { describe, expect, it } from "vitest";
import { translationTables } from "./index";

type Table = Record<string, unknown>;

function flatten(table: Table, prefix = "", out = new Map<string, unknown>()): Map<string, unknown> {
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (value !== null && typeof value === "object" && !Array.isArray(value)) flatten(value as Table, path, out);
    else out.set(path, value);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]))].sort();
}

const flat = Object.fromEntries(Object.entries(translationTables).map(([lang, table]) => [lang, flatten(table)]));
const english = flat.en;

describe("translation tables", () => {
  it("hold only non-empty texts", () => {
    for (const [lang, entries] of Object.entries(flat)) {
      for (const [key, value] of entries) {
        expect(typeof value === "string" && value.trim() !== "", `${lang}: ${key}`).toBe(true);
      }
    }
  });

  it.each(Object.keys(flat).filter((lang) => lang !== "en"))("%s has exactly the English key set", (lang) => {
    const keys = [...flat[lang].keys()].sort();
    expect(keys).toEqual([...english.keys()].sort());
  });

  it.each(Object.keys(flat).filter((lang) => lang !== "en"))("%s uses the same placeholders per key", (lang) => {
    const mismatches: string[] = [];
    for (const [key, value] of english) {
      const other = flat[lang].get(key);
      if (typeof other !== "string") continue;
      const a = placeholders(String(value)).join(",");
      const b = placeholders(other).join(",");
      if (a !== b) mismatches.push(`${key}: {${a}} vs {${b}}`);
    }
    expect(mismatches).toEqual([]);
  });

  it("keeps plural keys in pairs", () => {
    const unpaired: string[] = [];
    for (const key of english.keys()) {
      if (key.endsWith("_one") && !english.has(key.replace(/_one$/, "_other"))) unpaired.push(key);
      if (key.endsWith("_other") && !english.has(key.replace(/_other$/, "_one"))) unpaired.push(key);
    }
    expect(unpaired).toEqual([]);
  });
});
