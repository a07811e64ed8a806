// Reactions registered for refused pushed rows.
import { describe, expect, it, vi } from "vitest";
import { registerPushRefusalHandler } from "./pushRefusals";
import { createSyncService } from "../engine/syncService";

describe("push refusal handlers", () => {
  it("hear of each refused row of their table through the sync service, and a failing one is contained", () => {
    const logger = { log: vi.fn(), warn: vi.fn(), error: vi.fn() };
    const service = createSyncService({ logger, pull: async () => {} });
    const heard: unknown[] = [];
    registerPushRefusalHandler("refusal_test_a", (row, error) => heard.push([row.id, error]));
    registerPushRefusalHandler("refusal_test_b", () => {
      throw new Error("handler broke");
    });
    const error = { code: "23505", message: "duplicate" };
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    service.hooks.onPushError?.("refusal_test_a", { id: "r1" }, error);
    service.hooks.onPushError?.("refusal_test_b", { id: "r2" }, error);
    service.hooks.onPushError?.("refusal_test_c", { id: "r3" }, error);
    expect(heard).toEqual([["r1", error]]);
    expect(spy).toHaveBeenCalledWith("[gym-sync] push refusal handler for refusal_test_b threw:", expect.any(Error));
    spy.mockRestore();
  });
});
