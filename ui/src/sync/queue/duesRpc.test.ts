// Dues server functions: their arguments, the pull's guard on plans and the compensation of a refused call.
import { describe, expect, it, vi } from "vitest";
import { compensateDuesRpc, createDuesPlanWithFirstPaymentArgs, registerDuesPaymentArgs, upsertDuesBillingRows } from "./duesRpc";
import type { RpcQueueEntry } from "../rpcTypes";

describe("dues argument builders", () => {
  it("register_dues_payment", () => {
    expect(registerDuesPaymentArgs("b1", { amount: 50, categoryId: "c1", transactionDate: "2025-03-01" }, "key1")).toStrictEqual({
      p_billing_id: "b1",
      p_amount: 50,
      p_category_id: "c1",
      p_paid_on: "2025-03-01",
      p_idempotency_key: "key1",
    });
  });

  it("create_dues_plan_with_first_payment", () => {
    expect(
      createDuesPlanWithFirstPaymentArgs(
        { id: "b1", gymId: "g1", profileId: "u1", amount: 50, currency: "ARS", period: "monthly", cycleStart: "2025-03-01" },
        "c1",
        "key1",
      ),
    ).toStrictEqual({
      p_billing_id: "b1",
      p_gym_id: "g1",
      p_profile_id: "u1",
      p_amount: 50,
      p_currency: "ARS",
      p_period: "monthly",
      p_cycle_start: "2025-03-01",
      p_category_id: "c1",
      p_idempotency_key: "key1",
    });
  });
});

describe("upsertDuesBillingRows", () => {
  it.each([
    [true, ["b1", "b2"], 2],
    [false, [], 0],
  ])("queue confirmed empty %s writes %j", async (confirmed, written, count) => {
    const seen: string[] = [];
    const result = await upsertDuesBillingRows({
      rows: [{ id: "b1" }, { id: "b2" }],
      queueConfirmedEmpty: confirmed,
      upsert: async (row) => {
        seen.push(row.id);
      },
    });
    expect(seen).toEqual(written);
    expect(result).toBe(count);
  });
});

describe("compensateDuesRpc", () => {
  const entry = (fn: string, args: Record<string, unknown>): RpcQueueEntry => ({ id: "q1", fn, args, enqueuedAt: "2025-01-01T00:00:00.000Z" });

  it.each([
    ["payment", entry("register_dues_payment", { p_billing_id: "b1", p_idempotency_key: "k1" }), [["gym_finances", "k1"]], "b1"],
    ["plan creation", entry("create_dues_plan_with_first_payment", { p_billing_id: "b2", p_idempotency_key: "k2" }), [["gym_finances", "k2"]], "b2"],
    ["payment without plan id", entry("register_dues_payment", { p_idempotency_key: "k3" }), [["gym_finances", "k3"]], "q1"],
    ["payment without key", entry("register_dues_payment", { p_billing_id: "b4" }), [], "b4"],
  ])("%s", async (_label, queued, deletes, failureId) => {
    const hardDeleteRow = vi.fn(async () => {});
    const recordFailure = vi.fn();
    const error = new Error("refused");
    await compensateDuesRpc(queued, error, { hardDeleteRow, recordFailure });
    expect(hardDeleteRow.mock.calls).toEqual(deletes);
    expect(recordFailure).toHaveBeenCalledWith("gym_member_billing", { id: failureId }, error, { id: "q1", fn: queued.fn });
  });

  it("ignores other calls and still records after a failed deletion", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const recordFailure = vi.fn();
    await compensateDuesRpc(entry("create_service_appointment", { p_idempotency_key: "k" }), new Error("x"), {
      hardDeleteRow: async () => {},
      recordFailure,
    });
    expect(recordFailure).not.toHaveBeenCalled();
    await compensateDuesRpc(entry("register_dues_payment", { p_billing_id: "b1", p_idempotency_key: "k" }), new Error("x"), {
      hardDeleteRow: async () => {
        throw new Error("locked");
      },
      recordFailure,
    });
    expect(recordFailure).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith("[gym-sync] could not discard the optimistic payment row:", expect.any(Error));
    log.mockRestore();
  });
});
