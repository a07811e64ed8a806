import { describe, expect, it } from "vitest";
import { formatInboxTime } from "./formatInboxTime";
import { groupInboxEntries } from "./groupInboxEntries";

// Local wall-clock times, so the cases hold in any time zone of the test machine.
const at = (month: number, day: number, hour: number, minute = 0) => new Date(2026, month - 1, day, hour, minute).getTime();

describe("formatInboxTime", () => {
  it.each([
    ["under a minute", at(3, 10, 12, 0) - 40_000, at(3, 10, 12), "en", "now"],
    ["a time in the future", at(3, 10, 12, 5), at(3, 10, 12), "en", "now"],
    ["minutes across midnight", at(3, 9, 23, 50), at(3, 10, 0, 5), "en", "15 minutes ago"],
    ["hours on the same day", at(3, 10, 8, 30), at(3, 10, 11, 45), "en", "3 hours ago"],
    ["the previous calendar day", at(3, 9, 20), at(3, 10, 1), "en", "yesterday"],
    ["13 days", at(2, 25, 12), at(3, 10, 12), "en", "13 days ago"],
    ["20 days", at(2, 18, 12), at(3, 10, 12), "en", "2 weeks ago"],
    ["75 days", new Date(2025, 11, 25, 12).getTime(), at(3, 10, 12), "en", "2 months ago"],
    ["Spanish", at(3, 9, 20), at(3, 10, 1), "es", "ayer"],
    ["Italian", at(2, 18, 12), at(3, 10, 12), "it", "2 settimane fa"],
    ["a language without data", at(3, 9, 20), at(3, 10, 1), "xx", "yesterday"],
    ["a malformed language tag", at(3, 9, 20), at(3, 10, 1), "!!", "yesterday"],
  ])("%s", (_case, instant, now, language, expected) => {
    expect(formatInboxTime(instant, now, language)).toBe(expected);
  });

  it("shows a dash when the time is not an instant", () => {
    expect(formatInboxTime(Number.NaN, at(3, 10, 12), "en")).toBe("—");
    expect(formatInboxTime(at(3, 10, 12), Number.POSITIVE_INFINITY, "en")).toBe("—");
  });
});

describe("groupInboxEntries", () => {
  const entry = (id: string, receivedAt: number, read = false) => ({ id, receivedAt, readAt: read ? receivedAt : null });
  const now = at(3, 10, 0, 5);
  const entries = [
    entry("midnight", at(3, 10, 0, 0), true),
    entry("late-yesterday", at(3, 9, 23, 50)),
    entry("last-week", at(3, 3, 9), true),
    entry("no-time", Number.NaN),
  ];
  const ids = (groups: ReturnType<typeof groupInboxEntries<ReturnType<typeof entry>>>) =>
    groups.map((group) => [group.key, group.entries.map((e) => e.id)]);

  it("splits at the start of today's local day, keeping the given order", () => {
    expect(ids(groupInboxEntries(entries, "all", now))).toEqual([
      ["today", ["midnight"]],
      ["earlier", ["late-yesterday", "last-week", "no-time"]],
    ]);
  });

  it("leaves out read entries under Unread and drops groups left empty", () => {
    expect(ids(groupInboxEntries(entries, "unread", now))).toEqual([["earlier", ["late-yesterday", "no-time"]]]);
    expect(groupInboxEntries([entry("read", now, true)], "unread", now)).toEqual([]);
    expect(groupInboxEntries([], "all", now)).toEqual([]);
  });
});
