import { describe, expect, it } from "vitest";
import type { DuesPlan } from "./duesArithmetic";
import { clientOwedAmount, memberPaymentStatus, type PaymentStatus } from "./paymentState";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const TODAY = "2026-03-10";

function plan(overrides: Partial<DuesPlan> = {}): DuesPlan {
  return {
    id: "plan-1",
    gymId: "gym-1",
    profileId: "member-1",
    amount: 19.99,
    currency: "EUR",
    period: "monthly",
    cycleStart: "2026-01-10",
    paidThrough: null,
    status: "active",
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    ...overrides,
  };
}

const overdue = plan();
const dueToday = plan({ paidThrough: TODAY });
const upToDate = plan({ paidThrough: "2026-04-10" });
const paused = plan({ status: "paused" });

describe("memberPaymentStatus", () => {
  it.each<[string, string, string | undefined, DuesPlan | null, PaymentStatus]>([
    ["a join request, even with an overdue plan", "pending", undefined, overdue, "pending"],
    ["a pending request that has also expired", "pending", "2026-01-01T00:00:00Z", overdue, "pending"],
    ["an inactive membership", "inactive", undefined, upToDate, "inactive"],
    ["an expired membership, whatever its plan", "active", "2026-03-01T00:00:00Z", upToDate, "inactive"],
    ["a membership expiring at this very instant", "active", "2026-03-10T12:00:00Z", upToDate, "inactive"],
    ["a membership expiring a second from now", "active", "2026-03-10T12:00:01Z", upToDate, "upToDate"],
    ["an active member owing dues", "active", undefined, overdue, "overdue"],
    ["an active member due today", "active", undefined, dueToday, "dueToday"],
    ["an active member with a paused plan", "active", undefined, paused, "paused"],
    ["an active member without a plan", "active", undefined, null, "noPlan"],
  ])("%s", (_case, status, expiresAt, billing, expected) => {
    expect(memberPaymentStatus({ status, expiresAt }, billing, TODAY, NOW)).toBe(expected);
  });
});

describe("clientOwedAmount", () => {
  it.each<[string, PaymentStatus, DuesPlan | null, number]>([
    ["an overdue member owes two periods", "overdue", overdue, 39.98],
    ["a member due today owes nothing yet", "dueToday", dueToday, 0],
    ["a pending request is never charged, whatever its plan", "pending", overdue, 0],
    ["an inactive member is never charged", "inactive", overdue, 0],
    ["an overdue status without a plan owes nothing", "overdue", null, 0],
  ])("%s", (_case, paymentStatus, billing, expected) => {
    expect(clientOwedAmount({ paymentStatus, billing }, TODAY)).toBe(expected);
  });
});
