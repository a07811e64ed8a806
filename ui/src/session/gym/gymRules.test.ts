import { describe, expect, it } from "vitest";
import { acceptInviteErrorKey } from "./acceptInviteErrorKey";
import { currencyForLocales, regionOfLocale } from "./defaultCurrency";
import { isValidGymName, isValidGymSlug, slugifyGymName, suggestedGymSlug } from "./gymRules";

describe("gym names and slugs", () => {
  it.each([
    ["a", false],
    ["  a  ", false],
    ["ab", true],
    [" Io ", true],
  ])("isValidGymName(%j) = %s", (name, valid) => {
    expect(isValidGymName(name)).toBe(valid);
  });

  it.each([
    ["iron-temple", true],
    ["gym42", true],
    ["ab", false],
    ["Iron-temple", false],
    ["-iron", false],
    ["iron-", false],
    ["iron--temple", false],
    ["iron temple", false],
    ["admin", false],
    ["www", false],
    ["a".repeat(60), true],
    ["a".repeat(61), false],
  ])("isValidGymSlug(%j) = %s", (slug, valid) => {
    expect(isValidGymSlug(slug)).toBe(valid);
  });

  it("slugifies accented words into lower-case words joined by single dashes", () => {
    expect(slugifyGymName("  Palestra  Città Vecchia  ")).toBe("palestra-citta-vecchia");
    expect(slugifyGymName("Gimnasio Ñandú - Sur!")).toBe("gimnasio-nandu-sur");
  });

  it("cuts the suggestion to 50 characters", () => {
    expect(slugifyGymName("x".repeat(60))).toHaveLength(50);
  });

  it.each([
    ["a suggestion cut on a dash", `${"a".repeat(49)} bcd`, ""],
    ["a reserved suggestion", "Admin", ""],
    ["a too short suggestion", "Io", ""],
    ["a valid suggestion", "Iron Temple Gym", "iron-temple-gym"],
  ])("pre-fills nothing for a refused suggestion: %s", (_label, name, expected) => {
    expect(suggestedGymSlug(name)).toBe(expected);
  });
});

describe("default currency", () => {
  it.each([
    ["en-CA", "CA"],
    ["es_AR", "AR"],
    ["zh-Hant-TW", "TW"],
    ["en", null],
    ["1x-US", null],
    ["sr-Latn", null],
  ])("region of %s is %s", (tag, region) => {
    expect(regionOfLocale(tag)).toBe(region);
  });

  it.each([
    [["en-CA", "es-AR"], "USD"],
    [["en", "it-IT"], "EUR"],
    [["es-AR"], "ARS"],
    [["pt-BR", "en-US"], "BRL"],
    [["en-GB"], "GBP"],
    [["en"], "USD"],
    [[], "USD"],
  ])("%j gives %s", (locales, currency) => {
    expect(currencyForLocales(locales)).toBe(currency);
  });
});

describe("acceptInviteErrorKey", () => {
  it.each([
    [{ code: "GYM_NOT_LOADED" }, "gym.inviteLoadFailed"],
    [{ code: "P0002", message: "invite not found" }, "gym.inviteGone"],
    [{ code: "42501" }, "errors.generic"],
    [new Error("boom"), "errors.generic"],
    [null, "errors.generic"],
  ])("%j → %s", (error, key) => {
    expect(acceptInviteErrorKey(error)).toBe(key);
  });
});
