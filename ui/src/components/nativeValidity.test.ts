/** The reasons given for each kind of refused value. */
import { describe, expect, it } from "vitest";
import { i18n } from "../i18n";
import { validityMessage } from "./nativeValidity";

function inputWith(validity: Partial<ValidityState>, attributes: Record<string, string> = {}): HTMLInputElement {
  const input = document.createElement("input");
  for (const [name, value] of Object.entries(attributes)) input.setAttribute(name, value);
  Object.defineProperty(input, "validity", { value: { valid: false, ...validity } });
  return input;
}

describe("validityMessage", () => {
  it.each<[string, HTMLInputElement, string]>([
    ["a missing value", inputWith({ valueMissing: true }), "This field is required."],
    ["a malformed address", inputWith({ typeMismatch: true }, { type: "email" }), "Enter a valid email address."],
    ["a too short password", inputWith({ tooShort: true }, { minlength: "8" }), "Use at least 8 characters."],
    ["a too long name", inputWith({ tooLong: true }, { maxlength: "1" }), "Use at most 1 character."],
    ["a number below its minimum", inputWith({ rangeUnderflow: true }, { type: "number", min: "0" }), "Enter 0 or more."],
    ["a number above its maximum", inputWith({ rangeOverflow: true }, { type: "number", max: "100" }), "Enter 100 or less."],
    ["a value off its pattern", inputWith({ patternMismatch: true }), "Check this value."],
  ])("names %s", (_name, input, expected) => {
    expect(validityMessage(input, i18n.t.bind(i18n) as never)).toBe(expected);
  });

  it("says nothing about a valid value", () => {
    const input = document.createElement("input");
    expect(validityMessage(input, i18n.t.bind(i18n) as never)).toBeNull();
  });
});
