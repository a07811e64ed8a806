import { afterEach, describe, expect, it } from "vitest";
import { formatClassDay, formatClassTime } from "./classFormat";

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe("formatClassDay", () => {
  it.each(["Pacific/Kiritimati", "America/Los_Angeles"])("formats the day itself, never the day before or after, in %s", (timeZone) => {
    process.env.TZ = timeZone;
    expect(formatClassDay("2026-12-16", "en-US")).toBe("Wed, Dec 16");
    expect(formatClassDay("2026-12-16T00:00:00Z", "en-US")).toBe("Wed, Dec 16");
  });

  it.each(["", "next week", "16/12/2026"])("shows %j as it comes", (text) => {
    expect(formatClassDay(text, "en-US")).toBe(text);
  });
});

describe("formatClassTime", () => {
  it.each([
    ["07:30", "07:30"],
    ["07:30:00", "07:30"],
    ["18:05:09.123", "18:05"],
    ["7:30", "07:30"],
    ["noon", "noon"],
    ["07:30 pm", "07:30 pm"],
  ])("shows %j as %j", (text, shown) => {
    expect(formatClassTime(text)).toBe(shown);
  });
});
