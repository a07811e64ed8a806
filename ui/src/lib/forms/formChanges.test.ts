import { describe, expect, it, vi } from "vitest";
import { changedColumns, changedFields, mergeRows, saveEdit, withChanges } from "./formChanges";

describe("changedFields", () => {
  const opened = { name: "Ada", phone: "555-0100", notes: null as string | null, price: 20, days: [1, 3] };

  it.each([
    ["nothing touched", { ...opened, notes: "" }, {}],
    ["only a trailing space added", { ...opened, name: "Ada " }, {}],
    ["one field typed", { ...opened, notes: "Knee" }, { notes: "Knee" }],
    ["a number and a list", { ...opened, price: 25, days: [1, 4] }, { price: 25, days: [1, 4] }],
    ["a field cleared", { ...opened, phone: "" }, { phone: "" }],
  ])("%s", (_name, edited, expected) => {
    expect(changedFields(opened, edited)).toEqual(expected);
  });
});

describe("changedColumns", () => {
  it("converts only the changed fields, each to its columns", () => {
    const set = changedColumns<{ name: string; email: string | null; price: number }>(
      { email: "  " },
      { name: (v) => ({ full_name: v.trim() }), email: (v) => ({ email: v?.trim() || null }), price: (v) => ({ price: v }) },
    );
    expect(set).toEqual({ email: null });
  });
});

describe("saveEdit", () => {
  const opened = { amount: 50, description: null as string | null };
  const submit = (action: () => Promise<unknown>, onDone: () => void) => void action().then(onDone);

  it("writes nothing when nothing changed, and closes as saved", () => {
    const save = vi.fn(async () => {});
    const done = vi.fn();
    saveEdit(opened, { ...opened, description: " " }, save, submit, done);
    expect(save).not.toHaveBeenCalled();
    expect(done).toHaveBeenCalledOnce();
  });

  it("hands only the change to the save, and closes once it is written", async () => {
    const save = vi.fn(async () => {});
    const done = vi.fn();
    saveEdit(opened, { ...opened, description: "Cash" }, save, submit, done);
    expect(save).toHaveBeenCalledWith({ description: "Cash" });
    await vi.waitFor(() => expect(done).toHaveBeenCalledOnce());
  });
});

describe("withChanges", () => {
  it("lays only the changed fields over the current row, leaving another device's values standing", () => {
    const current = { name: "Ada", phone: "555-0199", notes: null as string | null };
    expect(withChanges(current, { notes: "Knee", phone: undefined })).toEqual({ name: "Ada", phone: "555-0199", notes: "Knee" });
    expect(current.notes).toBeNull();
  });
});

describe("mergeRows", () => {
  type Row = { id?: string; reps: string; weight: string | null };
  const merge = (o: Row, e: Row, c: Row): Row => ({ ...c, ...changedFields(o, e) });
  const opened: Row[] = [
    { id: "a", reps: "8", weight: "40" },
    { id: "b", reps: "8", weight: "40" },
    { id: "c", reps: "8", weight: "40" },
    { id: "d", reps: "8", weight: "40" },
  ];

  it("applies the user's changes over the rows as they stand now", () => {
    // The user: a's reps, c removed, d's weight, a new row. Elsewhere: a's weight, b's reps, d removed, e added.
    const edited: Row[] = [{ id: "a", reps: "10", weight: "40" }, opened[1], { id: "d", reps: "8", weight: "45" }, { reps: "5", weight: null }];
    const current: Row[] = [
      { id: "a", reps: "8", weight: "42.5" },
      { id: "b", reps: "6", weight: "40" },
      { id: "c", reps: "8", weight: "40" },
      { id: "e", reps: "3", weight: "60" },
    ];
    expect(mergeRows(opened, edited, current, (row) => row.id, merge)).toEqual([
      { id: "a", reps: "10", weight: "42.5" },
      { id: "b", reps: "6", weight: "40" },
      { id: "d", reps: "8", weight: "45" },
      { reps: "5", weight: null },
      { id: "e", reps: "3", weight: "60" },
    ]);
  });

  it("leaves a row removed elsewhere removed when the user did not touch it", () => {
    expect(mergeRows(opened.slice(0, 2), opened.slice(0, 2), [opened[0]], (row) => row.id, merge)).toEqual([opened[0]]);
  });
});
