// How each refusal of a pushed row counts towards giving it up.
import { describe, expect, it } from "vitest";
import { classifyPushError } from "./errorClassification";

describe("classifyPushError", () => {
  it.each([
    [{ code: "22P02" }, "data"],
    [{ code: " 22001 " }, "data"],
    [{ code: "22p02" }, "data"],
    [{ code: "23502" }, "data"],
    [{ code: "42501" }, "permission"],
    [{ code: " 42501\n" }, "permission"],
    [{ code: "2200" }, "uncounted"],
    [{ code: "220011" }, "uncounted"],
    [{ code: "22-01" }, "uncounted"],
    [{ code: "23505" }, "uncounted"],
    [{ code: "23503" }, "uncounted"],
    [{ code: "PGRST116" }, "uncounted"],
    [{ code: "" }, "uncounted"],
    [{ code: 22001 }, "uncounted"],
    [{ message: "TypeError: Failed to fetch" }, "uncounted"],
    [null, "uncounted"],
    ["22P02", "uncounted"],
  ])("%j is %s", (error, kind) => {
    expect(classifyPushError(error)).toBe(kind);
  });
});
