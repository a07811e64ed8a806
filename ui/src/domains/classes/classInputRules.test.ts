import { describe, expect, it } from "vitest";
import { classFieldProblem } from "./classInputRules";

describe("class field values the store refuses", () => {
  it.each([
    [{ name: "Yoga", dayOfWeek: 6, startTime: "18:00", durationMin: 60, maxCapacity: null }, null],
    [{ startTime: "18:00:00", date: "2024-02-29" }, null],
    [{}, null],
    [{ name: "   " }, "classes.template.nameRequired"],
    [{ durationMin: 0 }, "classes.template.invalidDuration"],
    [{ durationMin: 12.5 }, "classes.template.invalidDuration"],
    [{ durationMin: Number.NaN }, "classes.template.invalidDuration"],
    [{ dayOfWeek: 7 }, "errors.generic"],
    [{ date: "2026-02-30" }, "errors.generic"],
    [{ startTime: "24:00" }, "errors.generic"],
    [{ startTime: "" }, "errors.generic"],
    [{ maxCapacity: 0 }, "errors.generic"],
  ])("%o gives %s", (fields, expected) => {
    expect(classFieldProblem(fields)).toBe(expected);
  });
});
