import { describe, expect, it } from "vitest";
import type { WeekClassInstance } from "../classes/classModel";
import { clientRowFixture } from "../members/clientRowFixture";
import { joinCurrencyAmounts } from "../../lib/format";
import { needsAttentionSummary } from "./needsAttentionSummary";

const TODAY = "2026-01-20";

function instance(id: string, patch: Partial<WeekClassInstance>): WeekClassInstance {
  return {
    id,
    templateId: null,
    gymId: "g-1",
    name: id,
    date: TODAY,
    startTime: "18:00:00",
    durationMin: 60,
    location: null,
    maxCapacity: null,
    status: "scheduled",
    notes: null,
    instructorId: null,
    instructorName: null,
    createdAt: "",
    updatedAt: "",
    bookedCount: 0,
    ...patch,
  };
}

// One monthly period owed on TODAY: the cycle started ten days earlier and nothing is paid.
const overdue = (id: string, amount: number, currency: string) =>
  clientRowFixture({ id, status: "overdue", plan: { amount, currency, cycleStart: "2026-01-10" } });

describe("needsAttentionSummary", () => {
  it("counts each payment status and sums what overdue members owe per currency, in cents", () => {
    const summary = needsAttentionSummary({
      clients: [
        overdue("a", 10.5, "EUR"),
        overdue("b", 5, "USD"),
        overdue("c", 20.25, "EUR"),
        clientRowFixture({ id: "noPlan", status: "overdue" }),
        clientRowFixture({ id: "p1", status: "pending" }),
        clientRowFixture({ id: "p2", status: "pending" }),
        clientRowFixture({ id: "d", status: "dueToday", plan: { cycleStart: TODAY } }),
        clientRowFixture({ id: "u", status: "upToDate", plan: { cycleStart: "2026-02-10" } }),
      ],
      instances: [],
      todayIso: TODAY,
      duesTodayIso: TODAY,
    });
    expect(summary).toEqual({
      pendingApprovals: 2,
      overdueMembers: 4,
      dueTodayMembers: 1,
      overdueByCurrency: [
        { currency: "EUR", amount: 30.75 },
        { currency: "USD", amount: 5 },
      ],
      emptyClassesToday: 0,
    });
    expect(joinCurrencyAmounts(summary.overdueByCurrency, "en-US")).toBe("€30.75 + $5");
  });

  it.each([
    { amounts: [1.005], total: 1.01 },
    { amounts: [0.1, 0.2], total: 0.3 },
    { amounts: [0.7, 0.1, 0.1, 0.1], total: 1 },
  ])("rounds each owed amount to cents before adding: $amounts gives $total", ({ amounts, total }) => {
    const clients = amounts.map((amount, index) => overdue(`m${index}`, amount, "EUR"));
    const { overdueByCurrency } = needsAttentionSummary({ clients, instances: [], todayIso: TODAY, duesTodayIso: TODAY });
    expect(overdueByCurrency).toEqual([{ currency: "EUR", amount: total }]);
  });

  it("leaves out currencies nobody owes in", () => {
    const { overdueMembers, overdueByCurrency } = needsAttentionSummary({
      clients: [clientRowFixture({ id: "x", status: "overdue" })],
      instances: [],
      todayIso: TODAY,
      duesTodayIso: TODAY,
    });
    expect(overdueMembers).toBe(1);
    expect(overdueByCurrency).toEqual([]);
  });

  it.each([
    { case: "a scheduled class today without bookings (its cancelled booking no longer counts)", patch: {}, counted: 1 },
    { case: "a class today with a seat taken", patch: { bookedCount: 1 }, counted: 0 },
    { case: "a cancelled class today", patch: { status: "cancelled" as const }, counted: 0 },
    { case: "a completed class today", patch: { status: "completed" as const }, counted: 0 },
    { case: "an empty class tomorrow", patch: { date: "2026-01-21" }, counted: 0 },
    { case: "an empty class whose date carries a time", patch: { date: `${TODAY}T00:00:00` }, counted: 1 },
  ])("counts $case as $counted empty class today", ({ patch, counted }) => {
    const summary = needsAttentionSummary({ clients: [], instances: [instance("c", patch)], todayIso: TODAY, duesTodayIso: TODAY });
    expect(summary.emptyClassesToday).toBe(counted);
  });

  it("takes what is owed from the gym's day and the empty classes from the device's day", () => {
    const weekly = clientRowFixture({ id: "w", status: "overdue", plan: { amount: 5, currency: "USD", period: "weekly", cycleStart: "2026-01-13" } });
    const summary = needsAttentionSummary({
      clients: [weekly],
      instances: [instance("device-day", {}), instance("gym-day", { date: "2026-01-21" })],
      todayIso: TODAY,
      duesTodayIso: "2026-01-21",
    });
    expect(summary.overdueByCurrency).toEqual([{ currency: "USD", amount: 10 }]);
    expect(summary.emptyClassesToday).toBe(1);
  });
});
