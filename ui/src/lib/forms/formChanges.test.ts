import { describe, expect, it, vi } from "vitest";
import { changedColumns, changedFields, saveEdit, withChanges } from "./formChanges";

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
