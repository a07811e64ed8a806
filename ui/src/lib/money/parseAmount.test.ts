import { describe, expect, it } from "vitest";
import { MAX_AMOUNT, amountInputText, parseAmount, readAmount, readEditedAmount, type AmountRefusal } from "./parseAmount";

describe("parseAmount", () => {
  it.each<[string, number]>([
    ["12", 12],
    ["12,5", 12.5],
    ["12.50", 12.5],
    ["  7  ", 7],
    ["\t7\n", 7],
    [".5", 0.5],
    [",5", 0.5],
    ["5.", 5],
    ["5,", 5],
    ["1.2300", 1.23],
    ["1,5", 1.5],
    ["1234", 1234],
    ["25,5", 25.5],
    ["0,01", 0.01],
    ["1000000000", MAX_AMOUNT],
    ["1000000000,00", MAX_AMOUNT],
  ])("reads %j as %d", (text, expected) => {
    expect(parseAmount(text)).toBe(expected);
  });

  it.each([
    ["1.234", "three digits after the only separator"],
    ["1,234", "three digits after the only separator"],
    ["0.125", "three digits after the only separator"],
    ["12,500", "three digits after the only separator"],
    [".125", "three digits after the only separator"],
    [",125", "three digits after the only separator"],
    ["1,234.56", "a second separator"],
    ["1.234,56", "a second separator"],
    ["1.2.3", "a second separator"],
    ["1,,2", "a second separator"],
    ["1000000000.01", "above the maximum"],
    ["1000000001", "above the maximum"],
    ["0", "not above zero"],
    ["0,00", "not above zero"],
    ["-5", "a sign"],
    ["+5", "a sign"],
    ["", "empty"],
    ["   ", "only spaces"],
    [".", "no digits"],
    ["1 000", "inner space"],
    ["12€", "a letter"],
    ["1e3", "an exponent"],
    ["0x10", "hexadecimal"],
  ])("refuses %j (%s)", (text) => {
    expect(parseAmount(text)).toBeNull();
  });

  // What users of each interface language type for twelve and a half, and for a four-digit fee.
  it.each([
    ["en", "12.50", "1250"],
    ["es", "12,50", "1250"],
    ["it", "12,5", "1250,00"],
  ])("reads the %s way of typing amounts", (_lang, half, fee) => {
    expect(parseAmount(half)).toBe(12.5);
    expect(parseAmount(fee)).toBe(1250);
  });
});

describe("readAmount", () => {
  it.each<[string, AmountRefusal]>([
    ["1e3", "characters"],
    ["-5", "characters"],
    ["12 €", "characters"],
    ["1 000", "characters"],
    ["1,234", "ambiguous"],
    [".125", "ambiguous"],
    ["1.2.3", "format"],
    [".", "format"],
    ["1000000000.01", "tooLarge"],
    ["0,00", "notPositive"],
    ["1.2345", "subCent"],
    ["0,0001", "subCent"],
    ["  ", "empty"],
  ])("refuses %j as %s", (text, refusal) => {
    expect(readAmount(text)).toEqual({ ok: false, refusal });
  });
});

describe("amountInputText", () => {
  it.each<[number, string]>([
    [45.5, "45.50"],
    [1000, "1000.00"],
    [0.01, "0.01"],
    [MAX_AMOUNT, "1000000000.00"],
  ])("pre-fills %d as money, %j, which reads back as the same value", (stored, text) => {
    expect(amountInputText(stored)).toBe(text);
    expect(parseAmount(text)).toBe(stored);
  });

  it.each<[string, number, string]>([
    ["es-ES", 45.5, "45,50"],
    ["it-IT", 1000, "1000,00"],
    ["en-US", 45.5, "45.50"],
    ["it-IT", 1.234, "1,2340"],
  ])("pre-fills in %s with its decimal sign: %d as %j, which reads back as the same value", (locale, stored, text) => {
    expect(amountInputText(stored, locale)).toBe(text);
    expect(readEditedAmount(text, stored)).toEqual({ ok: true, value: stored });
    if (stored * 100 === Math.round(stored * 100)) expect(parseAmount(text)).toBe(stored);
  });

  // Older entries finer than a cent: shown exactly, never rounded behind the user's back, and refused on save.
  it.each([1.234, 0.125, 0.0000001, 1e-7 * 3, 1.2345, 999.999, 0.1 + 0.2])("pre-fills the finer %d exactly", (stored) => {
    const text = amountInputText(stored);
    expect(text).not.toMatch(/e/i);
    expect(Number(text)).toBe(stored);
    expect(readAmount(text)).toEqual({ ok: false, refusal: "subCent" });
  });
});
