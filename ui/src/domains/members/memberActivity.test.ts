import { describe, expect, it } from "vitest";
import { activityFetchLimit, activityRowsView, createSequenceGuard } from "./memberActivity";

const rows = (n: number) => Array.from({ length: n }, (_, i) => i);

describe("activityRowsView", () => {
  it.each([
    [8, false, 8, null],
    [9, false, 8, "seeAll"],
    [9, true, 9, "showLess"],
    [8, true, 8, null],
    [0, false, 0, null],
  ] as const)("%i rows, expanded %s -> %i shown, toggle %s", (count, expanded, shown, toggle) => {
    const view = activityRowsView(rows(count), expanded);
    expect(view.rows).toHaveLength(shown);
    expect(view.toggle).toBe(toggle);
  });

  it("reads one row more than it shows while collapsed", () => {
    expect([activityFetchLimit(false), activityFetchLimit(true)]).toEqual([9, 500]);
  });
});

describe("createSequenceGuard", () => {
  it("treats only the latest ticket as current", () => {
    const guard = createSequenceGuard();
    const first = guard.next();
    const second = guard.next();
    expect([guard.isCurrent(first), guard.isCurrent(second)]).toEqual([false, true]);
  });
});
