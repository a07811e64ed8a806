// The list of refused rows the screens show, and the bounded set of ids already seen.
import { beforeEach, describe, expect, it } from "vitest";
import { boundedSeenSet } from "./boundedSeenSet";
import {
  clearFailures,
  FAILURE_LIST_CAP,
  getFailures,
  recordFailure,
  removeFailure,
  retractFailures,
  subscribeFailures,
  type SyncFailure,
} from "./syncFailures";

beforeEach(() => clearFailures());

const keys = () => getFailures().map((f) => `${f.table}/${f.rowId}`);

describe("failure list", () => {
  it("keeps one entry per row, newest last, with the error's message", () => {
    recordFailure("gyms", { id: "a" }, new Error("first"));
    recordFailure("gyms", { id: "b" }, { message: "object message" });
    recordFailure("gyms", { id: "a" }, "plain text");
    recordFailure("gyms", { id: 7 }, { code: "22P02" });
    expect(getFailures().map((f) => [f.rowId, f.message])).toEqual([
      ["b", "object message"],
      ["a", "plain text"],
      ["(unknown)", '{"code":"22P02"}'],
    ]);
  });

  it(`drops the oldest entry past ${FAILURE_LIST_CAP}`, () => {
    for (let i = 0; i <= FAILURE_LIST_CAP; i++) recordFailure("gym_finances", { id: `r${i}` }, "x");
    expect(getFailures().length).toBe(FAILURE_LIST_CAP);
    expect(keys()[0]).toBe("gym_finances/r1");
  });

  it("retracts entries of a table whose rows are no longer pending, and notifies only on change", () => {
    const seen: SyncFailure[][] = [];
    const unsubscribe = subscribeFailures((list) => seen.push(list));
    recordFailure("routines", { id: "sent" }, "x");
    recordFailure("routines", { id: "still" }, "x");
    recordFailure("gyms", { id: "other" }, "x");
    retractFailures("routines", new Set(["still"]));
    expect(keys()).toEqual(["routines/still", "gyms/other"]);
    retractFailures("routines", new Set(["still"]));
    removeFailure("gyms", "nothing");
    expect(seen.length).toBe(4);
    unsubscribe();
    clearFailures();
    expect(seen.length).toBe(4);
  });

  it("gives copies that the list does not share", () => {
    recordFailure("gyms", { id: "a" }, "x");
    getFailures().pop();
    expect(getFailures().length).toBe(1);
  });
});

describe("boundedSeenSet", () => {
  it("reports an id once and forgets the oldest past its limit", () => {
    const seen = boundedSeenSet(2);
    expect([seen.check("a"), seen.check("a"), seen.check("b"), seen.check("c")]).toEqual([true, false, true, true]);
    expect(seen.check("a")).toBe(true);
    expect(seen.check("c")).toBe(false);
  });
});
