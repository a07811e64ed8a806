import { afterEach, describe, expect, it, vi } from "vitest";
import { orderSettingsSections, type SettingsPlatform } from "./settingsSections";

const ids = (list: { id: string }[]) => list.map((s) => s.id);
const sections = (...list: string[]) => list.map((id, index) => ({ id, index }));

afterEach(() => vi.restoreAllMocks());

describe("orderSettingsSections", () => {
  it.each<[string, SettingsPlatform, string[], string[]]>([
    ["sorts into the fixed order", "desktop", ["danger", "about", "profile", "sync"], ["profile", "sync", "about", "danger"]],
    ["keeps shortcuts and drops session on the desktop", "desktop", ["session", "shortcuts", "language"], ["language", "shortcuts"]],
    ["keeps session and drops shortcuts on mobile", "mobile", ["session", "shortcuts", "transfer"], ["session", "transfer"]],
    ["puts unknown ids before every listed one", "desktop", ["security", "extra", "profile"], ["extra", "profile", "security"]],
    ["answers nothing for nothing", "desktop", [], []],
  ])("%s", (_label, platform, given, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(ids(orderSettingsSections(platform, sections(...given)))).toEqual(expected);
  });

  it("keeps the given order among sections of the same position", () => {
    const ordered = orderSettingsSections("desktop", sections("x", "profile", "y", "profile"));
    expect(ordered.map((s) => `${s.id}${s.index}`)).toEqual(["x0", "y2", "profile1", "profile3"]);
  });

  it("warns about each section it drops", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    orderSettingsSections("desktop", sections("session", "profile"));
    expect(warn.mock.calls).toEqual([['Settings section "session" does not exist on desktop; skipped']]);
  });
});
