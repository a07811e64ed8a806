import { describe, expect, it } from "vitest";
import { memberSinceDuration } from "./memberSince";

const NOW = Date.parse("2026-03-10T15:00:00Z");

describe("memberSinceDuration", () => {
  it.each([
    ["en-US", 0, "today"],
    ["en-US", 3_600_000, "today"],
    ["es-ES", 0, "hoy"],
    ["it-IT", 0, "oggi"],
    ["en-US", 2 * 86_400_000, "2 days ago"],
    ["en-US", 45 * 86_400_000, "1 month ago"],
  ])("in %s, %d ms after joining reads %j", (locale, elapsed, text) => {
    expect(memberSinceDuration(NOW - elapsed, locale, NOW)).toBe(text);
  });
});
