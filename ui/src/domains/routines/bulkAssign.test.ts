import { describe, expect, it } from "vitest";
import { bulkAssignOutcome, runPerTarget, toggleInOrder } from "./bulkAssign";

describe("runPerTarget", () => {
  it("runs each distinct id once in order and goes on after a failure", async () => {
    const calls: [string, boolean][] = [];
    const results = await runPerTarget(["a", "b", "a", "c"], async (id, isFirst) => {
      calls.push([id, isFirst]);
      if (id === "b") throw new Error("nope");
      return id === "c" ? { warning: "late" } : undefined;
    });
    expect(calls).toEqual([["a", true], ["b", false], ["c", false]]);
    expect(results).toEqual([
      { targetId: "a", ok: true },
      { targetId: "b", ok: false, error: new Error("nope") },
      { targetId: "c", ok: true, warning: "late" },
    ]);
  });
});

describe("bulkAssignOutcome", () => {
  const names: Record<string, string> = { a: "Ana", b: "Bruno", c: "Carla" };
  const nameOf = (id: string) => names[id] ?? id;

  it.each([
    ["everyone succeeded", [true, true, true], { kind: "all", succeeded: ["a", "b", "c"], failed: [], failedNames: "", closeDialog: true }],
    ["the second failed", [true, false, true], { kind: "partial", succeeded: ["a", "c"], failed: ["b"], failedNames: "Bruno", retryIds: ["b"], closeDialog: true }],
    ["everyone failed", [false, false], { kind: "none", succeeded: [], failedNames: "Ana, Bruno", closeDialog: false }],
    ["nothing ran", [], { kind: "none", closeDialog: false }],
  ])("%s", (_label, oks, expected) => {
    const results = oks.map((ok, i) => (ok ? { targetId: "abc"[i], ok: true as const } : { targetId: "abc"[i], ok: false as const, error: "x" }));
    expect(bulkAssignOutcome(results, nameOf)).toMatchObject(expected);
  });

  it("names an unknown id by itself", () => {
    expect(bulkAssignOutcome([{ targetId: "zz", ok: false, error: null }], nameOf).failedNames).toBe("zz");
  });
});

describe("toggleInOrder", () => {
  const options = ["A", "B", "C"];
  it.each([
    [["A", "C"], "B", ["A", "B", "C"]],
    [["A", "B"], "A", ["B"]],
    [["A", "gone"], "C", ["A", "C"]],
    [["A"], "not-an-option", ["A"]],
  ])("%j toggling %s gives %j", (selected, id, expected) => {
    expect(toggleInOrder(options, selected, id)).toEqual(expected);
  });
});
