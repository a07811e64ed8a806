import { describe, expect, it } from "vitest";
import { listReadStarts } from "./listReads";

describe("listReadStarts", () => {
  it.each([
    ["the first read", null, "g-1", true],
    ["a read of another list", "g-1", "g-2", true],
    ["a reload of the list held", "g-1", "g-1", false],
  ])("draws placeholders for %s: %s → %s is loading %s", (_case, loadedFor, key, loading) => {
    expect(listReadStarts(loadedFor, key)).toEqual({ loading, error: null });
  });
});
