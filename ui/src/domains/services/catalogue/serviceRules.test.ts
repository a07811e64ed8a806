// What makes a service valid.
import { describe, expect, it } from "vitest";
import { validateService } from "./serviceRules";

const valid = { name: "Massage", durationMin: 45, price: 0, kind: "individual" as const, capacity: 1 };

describe("validateService", () => {
  it("accepts the dialog's defaults with a name", () => {
    expect(validateService(valid)).toEqual({});
  });

  it.each([
    ["a blank name", { name: "   " }, { name: "services.validation.nameRequired" }],
    ["a name of 120 characters", { name: "x".repeat(120) }, {}],
    ["120 characters inside blanks", { name: `  ${"x".repeat(120)}  ` }, {}],
    ["a name of 121 characters", { name: "x".repeat(121) }, { name: "services.validation.nameTooLong" }],
    ["5 minutes", { durationMin: 5 }, {}],
    ["480 minutes", { durationMin: 480 }, {}],
    ["4 minutes", { durationMin: 4 }, { durationMin: "services.validation.durationRange" }],
    ["481 minutes", { durationMin: 481 }, { durationMin: "services.validation.durationRange" }],
    ["45.5 minutes", { durationMin: 45.5 }, { durationMin: "services.validation.durationRange" }],
    ["an unreadable duration", { durationMin: Number.NaN }, { durationMin: "services.validation.durationRange" }],
    ["a negative price", { price: -0.01 }, { price: "services.validation.priceRange" }],
    ["an unreadable price", { price: Number.NaN }, { price: "services.validation.priceRange" }],
    ["a price above the limit", { price: 1_000_000_000.01 }, { price: "services.validation.priceRange" }],
    ["the largest price", { price: 1_000_000_000 }, {}],
    ["two seats on an individual service", { capacity: 2 }, { capacity: "services.validation.individualCapacity" }],
    ["a group of 500 seats", { kind: "group" as const, capacity: 500 }, {}],
    ["a group of 501 seats", { kind: "group" as const, capacity: 501 }, { capacity: "services.validation.capacityRange" }],
    ["a group of no seats", { kind: "group" as const, capacity: 0 }, { capacity: "services.validation.capacityRange" }],
    ["a group of 2.5 seats", { kind: "group" as const, capacity: 2.5 }, { capacity: "services.validation.capacityRange" }],
  ])("%s", (_case, change, expected) => {
    expect(validateService({ ...valid, ...change })).toEqual(expected);
  });

  it("reports every field that is wrong at once", () => {
    expect(Object.keys(validateService({ name: "", durationMin: 0, price: -1, kind: "group", capacity: 0 }))).toEqual([
      "name",
      "durationMin",
      "price",
      "capacity",
    ]);
  });
});
