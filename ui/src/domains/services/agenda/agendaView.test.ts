// The agenda's date range per view and the practitioner columns of its day grid.
import { describe, expect, it } from "vitest";
import type { AgendaItem } from "./agendaItems";
import { agendaColumns, agendaSpan } from "./agendaView";
import { appointment } from "../snapshotFixture";

describe("agendaSpan", () => {
  it.each([
    ["day", "2026-12-16", "2026-12-16", "2026-12-17"],
    ["week", "2026-12-16", "2026-12-14", "2026-12-21"],
    ["week", "2026-12-20", "2026-12-14", "2026-12-21"],
  ] as const)("a %s view of %s runs from %s to %s", (view, day, startKey, endKey) => {
    expect(agendaSpan(view, day, "UTC")).toMatchObject({ startKey, endKey });
  });

  it("starts at midnight in the gym's zone", () => {
    expect(agendaSpan("day", "2026-12-16", "Europe/Rome").from.toISOString()).toBe("2026-12-15T23:00:00.000Z");
  });
});

describe("agendaColumns", () => {
  const items = ["pr-b", "pr-a", "pr-b"].map((p, i) => ({ appointment: appointment(`a${i}`, p) }) as AgendaItem);

  it.each([
    ["everyone with items, in first-item order", { isAdmin: true, filter: null }, ["pr-b", "pr-a"]],
    ["the filtered practitioner", { isAdmin: true, filter: "pr-c" }, ["pr-c"]],
    ["the practitioner alone, whatever the filter", { isAdmin: false, filter: "pr-a" }, ["me"]],
  ])("shows %s", (_label, who, expected) => {
    expect(agendaColumns({ items, userId: "me", ...who })).toEqual(expected);
  });
});
