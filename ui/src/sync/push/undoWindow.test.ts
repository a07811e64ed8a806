// The undo window that holds fresh deletions back from the push, and the web view's connectivity source.
import { afterEach, describe, expect, it, vi } from "vitest";
import { browserConnectivity } from "../engine/connectivity";
import { dropFreshTombstones, isWithinUndoWindow, scheduleSyncAfterUndoWindow, UNDO_WINDOW_MS } from "./undoWindow";

const DELETED_AT = 1_714_564_800; // seconds
const at = (secondsAfter: number) => DELETED_AT * 1000 + secondsAfter * 1000;

describe("dropFreshTombstones", () => {
  const rows = [
    { id: "fresh", deleted_at: DELETED_AT },
    { id: "live", deleted_at: null },
  ];

  it.each([
    ["routines", 7, ["live"]],
    ["routines", 8, ["fresh", "live"]],
    ["gym_finances", 7.999, ["live"]],
    ["gym_class_templates", 0, ["live"]],
    ["gym_member_billing", 5, ["live"]],
    ["gym_class_instances", 0, ["fresh", "live"]],
  ])("%s, %s s after the delete, offers %j", (table, after, expected) => {
    expect(dropFreshTombstones(table, rows, at(after)).map((r) => r.id)).toEqual(expected);
  });

  it.each([[0], [null], ["1714564800"], [Number.NaN], [-5]])("a deleted_at of %j is never fresh", (deletedAt) => {
    expect(dropFreshTombstones("routines", [{ id: "x", deleted_at: deletedAt }], at(0))).toHaveLength(1);
  });
});

describe("isWithinUndoWindow", () => {
  it.each([
    [null, at(0), false],
    [at(0), at(5), true],
    [at(0) + 999, at(7.9), true],
    [at(0), at(8), false],
    [new Date(at(0)), at(9), false],
    [new Date(at(0)), at(1), true],
  ])("deleted %j, now %j: %s", (deletedAt, now, expected) => {
    expect(isWithinUndoWindow(deletedAt, now)).toBe(expected);
  });
});

describe("scheduleSyncAfterUndoWindow", () => {
  afterEach(() => vi.useRealTimers());

  it("fires once 8500 ms after the delete, after the window closed", () => {
    vi.useFakeTimers();
    const callback = vi.fn();
    scheduleSyncAfterUndoWindow(callback);
    vi.advanceTimersByTime(UNDO_WINDOW_MS + 499);
    expect(callback).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(callback).toHaveBeenCalledTimes(1);
  });
});

describe("browserConnectivity", () => {
  afterEach(() => vi.restoreAllMocks());

  it("reports the web view's online flag with reachability unknown", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    await expect(browserConnectivity.fetch()).resolves.toEqual({ isConnected: true, isInternetReachable: null });
  });

  it("forwards online and offline events until unsubscribed", () => {
    const online = vi.spyOn(navigator, "onLine", "get");
    const seen: unknown[] = [];
    const unsubscribe = browserConnectivity.subscribe((state) => seen.push(state));
    online.mockReturnValue(false);
    window.dispatchEvent(new Event("offline"));
    online.mockReturnValue(true);
    window.dispatchEvent(new Event("online"));
    unsubscribe();
    window.dispatchEvent(new Event("offline"));
    expect(seen).toEqual([
      { isConnected: false, isInternetReachable: null },
      { isConnected: true, isInternetReachable: null },
    ]);
  });
});
