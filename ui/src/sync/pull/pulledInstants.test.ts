// Server instants read into the mirror's whole seconds, by hand and as the platform parser reads them.
import { describe, expect, it } from "vitest";
import { parseInstant, toUnixSeconds } from "./pulledInstants";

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
    "2024-02-29T12:00:00Z",
    "2100-02-29T12:00:00Z",
    "1600-02-29T00:00:00.001-12:00",
    "9999-12-31T23:59:59.999+00:00",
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

describe("parseInstant", () => {
  it("agrees with the platform parser on every day from 1600 to 2400, across offsets and fractions", () => {
    const pad = (n: number, width: number) => String(n).padStart(width, "0");
    const mismatches: string[] = [];
    const start = Date.UTC(1600, 0, 1);
    for (let day = 0, ms = start; ms < Date.UTC(2400, 0, 1); day++, ms += 86_400_000) {
      const d = new Date(ms);
      const time = `${pad(day % 24, 2)}:${pad(day % 60, 2)}:${pad((day * 7) % 60, 2)}`;
      const fraction = ["", ".5", ".123456", ".9"][day % 4];
      const offset = ["Z", "+00:00", "-03:00", "+05:30"][Math.floor(day / 4) % 4];
      const text = `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}T${time}${fraction}${offset}`;
      if (parseInstant(text) !== Date.parse(text)) mismatches.push(text);
    }
    expect(mismatches).toEqual([]);
  });
});
