import { describe, expect, it } from "vitest";
import { parseDecimal } from "./parseDecimal";

describe("parseDecimal", () => {
  it.each([
    ["12,5", 12.5],
    ["12.", 12],
    [".5", 0.5],
    ["0", 0],
    ["  7.25 ", 7.25],
    ["-3", -3],
  ])("reads %j as %d", (text, value) => {
    expect(parseDecimal(text)).toBe(value);
  });

  it.each(["", " ", "1,234.5", "0x1A", "1e3", "Infinity", "-Infinity", "NaN", "12abc", ".", "1 000", "+-1"])(
    "gives null for %j",
    (text) => {
      expect(parseDecimal(text)).toBeNull();
    },
  );
});
