import { describe, expect, it } from "vitest";
import { INVITE_CODE_ALPHABET, randomJoinCode } from "./joinCodes";

describe("randomJoinCode", () => {
  it("maps each random byte onto the alphabet, wrapping every 32 values", () => {
    const bytes = [0, 31, 32, 255, 8, 14];
    expect(randomJoinCode((target) => (target.set(bytes), target))).toBe("A9A9JQ");
  });

  it("makes six-character codes without 0, 1, I or O from the platform's random source", () => {
    expect(INVITE_CODE_ALPHABET).toHaveLength(32);
    for (let i = 0; i < 200; i += 1) expect(randomJoinCode()).toMatch(/^[A-HJ-NP-Z2-9]{6}$/);
  });
});
