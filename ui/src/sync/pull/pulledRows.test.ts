// Server instants read into the mirror's whole seconds.
import { describe, expect, it } from "vitest";
import { toUnixSeconds } from "./pulledRows";

describe("toUnixSeconds", () => {
  // Whatever form an instant takes, the answer is the platform parser's, in whole seconds.
  it.each([
    "2026-03-01T09:00:00Z",
    "2026-03-01T09:00:00+00:00",
    "2026-03-01T09:00:00.123456+00:00",
    "2026-03-01T09:00:00.999999-03:00",
    "2026-03-01T23:59:59.5+05:30",
    "2026-03-01 09:00:00+00:00",
    "1969-12-31T23:59:59.500Z",
    "1900-01-01T00:00:00.1Z",
    "2026-02-30T00:00:00Z",
    "2026-03-01T24:00:00Z",
    "2026-03-01T09:00:00+0530",
    "2026-03-01T09:00:00+00",
    "2026-03-01T09:00:00.Z",
    "2026-03-01T09:00:00",
    "2026-03-01",
    "0050-01-01T00:00:00Z",
    "2026-13-01T00:00:00Z",
    "2026-03-01T09:00:00+25:00",
    "2026-03-01T09:0x:00Z",
    "not a date at all, long enough",
  ])("%s", (text) => {
    const ms = Date.parse(text);
    expect(toUnixSeconds(text)).toBe(Number.isFinite(ms) ? Math.floor(ms / 1000) : null);
  });
});
