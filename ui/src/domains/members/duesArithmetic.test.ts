import { describe, expect, it } from "vitest";
import {
  addDuesPeriods,
  advanceDuesDate,
  computeDues,
  daysBetweenDateKeys,
  nextPaidThrough,
  type DuesPeriod,
  type DuesPlan,
} from "./duesArithmetic";

function plan(overrides: Partial<DuesPlan> = {}): DuesPlan {
  return {
    id: "plan-1",
    gymId: "gym-1",
    profileId: "member-1",
    amount: 30,
    currency: "EUR",
    period: "monthly",
    cycleStart: "2026-01-15",
    paidThrough: null,
    status: "active",
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    ...overrides,
  };
}

describe("addDuesPeriods", () => {
  it.each<[string, DuesPeriod, number, string]>([
    ["2026-01-31", "monthly", 1, "2026-02-28"],
    ["2026-01-31", "monthly", 2, "2026-03-31"],
    ["2028-01-31", "monthly", 1, "2028-02-29"],
    ["2026-12-31", "monthly", 1, "2027-01-31"],
    ["2026-01-15", "monthly", 23, "2027-12-15"],
    ["2026-01-15", "monthly", 24, "2028-01-15"],
    ["2024-02-29", "yearly", 1, "2025-02-28"],
    ["2024-02-29", "yearly", 4, "2028-02-29"],
    ["2000-02-29", "yearly", 100, "2100-02-28"],
    ["2026-11-30", "quarterly", 1, "2027-02-28"],
    ["2026-08-31", "quarterly", 2, "2027-02-28"],
    ["2026-12-29", "weekly", 1, "2027-01-05"],
    ["2028-02-26", "weekly", 1, "2028-03-04"],
    ["2026-01-01", "weekly", 52, "2026-12-31"],
  ])("%s plus %s x%i is %s", (date, period, n, expected) => {
    expect(addDuesPeriods(date, period, n)).toBe(expected);
  });
});

describe("advanceDuesDate", () => {
  it.each<[string, DuesPeriod, string, string]>([
    // On the schedule: the next scheduled date, anchored on the cycle start.
    ["2026-01-31", "monthly", "2026-02-28", "2026-03-31"],
    ["2026-01-31", "monthly", "2026-04-30", "2026-05-31"],
    ["2024-02-29", "yearly", "2027-02-28", "2028-02-29"],
    ["2026-01-01", "weekly", "2026-01-01", "2026-01-08"],
    ["2026-11-30", "quarterly", "2027-02-28", "2027-05-30"],
    // Off the schedule: the first scheduled date on or after the date plus one period.
    ["2026-01-10", "monthly", "2026-03-20", "2026-05-10"],
    ["2026-01-01", "weekly", "2026-01-04", "2026-01-15"],
    ["2026-01-10", "monthly", "2026-03-10", "2026-04-10"],
    // A due date before the cycle start still lands on the schedule, never before its first step.
    ["2026-03-15", "monthly", "2026-03-01", "2026-04-15"],
    ["2026-03-15", "monthly", "2025-12-01", "2026-04-15"],
    // Far from the start: the estimate must not overshoot to a later step.
    ["2000-01-31", "monthly", "2026-02-28", "2026-03-31"],
    ["2000-01-01", "weekly", "2026-12-12", "2026-12-19"],
    ["2000-01-01", "weekly", "2026-12-10", "2026-12-19"],
  ])("cycle %s %s after %s is %s", (cycleStart, period, due, expected) => {
    expect(advanceDuesDate(cycleStart, period, due)).toBe(expected);
  });

  it.each<[string, DuesPeriod, string[]]>([
    ["2026-01-31", "monthly", ["2026-02-28", "2026-03-31", "2026-04-30", "2026-05-31", "2026-06-30"]],
    ["2024-02-29", "yearly", ["2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"]],
    ["2026-10-31", "quarterly", ["2027-01-31", "2027-04-30", "2027-07-31", "2027-10-31"]],
  ])("successive payments of a %s %s plan keep the anchor", (cycleStart, period, expected) => {
    let current = plan({ cycleStart, period });
    const seen: string[] = [];
    for (let i = 0; i < expected.length; i += 1) {
      const paidThrough = nextPaidThrough(current);
      seen.push(paidThrough);
      current = { ...current, paidThrough };
    }
    expect(seen).toEqual(expected);
  });
});

describe("computeDues", () => {
  it.each<[string, Partial<DuesPlan>, string, { state: string; nextDueDate: string; periodsOwed: number; amountOwed: number }]>([
    ["the day before the first due date", {}, "2026-01-14", { state: "upToDate", nextDueDate: "2026-01-15", periodsOwed: 0, amountOwed: 0 }],
    ["on the first due date", {}, "2026-01-15", { state: "dueToday", nextDueDate: "2026-01-15", periodsOwed: 0, amountOwed: 0 }],
    ["the day after the first due date", {}, "2026-01-16", { state: "overdue", nextDueDate: "2026-01-15", periodsOwed: 1, amountOwed: 30 }],
    ["on the second due date, one older period unpaid", {}, "2026-02-15", { state: "overdue", nextDueDate: "2026-01-15", periodsOwed: 1, amountOwed: 30 }],
    ["the day after the second due date", {}, "2026-02-16", { state: "overdue", nextDueDate: "2026-01-15", periodsOwed: 2, amountOwed: 60 }],
    ["paid through a later date", { paidThrough: "2026-03-15" }, "2026-02-20", { state: "upToDate", nextDueDate: "2026-03-15", periodsOwed: 0, amountOwed: 0 }],
    [
      "month-end plan owing three periods at 19.99",
      { amount: 19.99, cycleStart: "2026-01-31", paidThrough: "2026-02-28" },
      "2026-05-01",
      { state: "overdue", nextDueDate: "2026-02-28", periodsOwed: 3, amountOwed: 59.97 },
    ],
    [
      "one period of 1.005, rounded half up from its exact decimal",
      { amount: 1.005 },
      "2026-01-16",
      { state: "overdue", nextDueDate: "2026-01-15", periodsOwed: 1, amountOwed: 1.01 },
    ],
    [
      "three periods of 1.005, rounded once on the product",
      { amount: 1.005, paidThrough: "2026-01-15" },
      "2026-03-16",
      { state: "overdue", nextDueDate: "2026-01-15", periodsOwed: 3, amountOwed: 3.02 },
    ],
    [
      "paused with its next due date years ago",
      { status: "paused", cycleStart: "2019-03-01" },
      "2026-12-14",
      { state: "paused", nextDueDate: "2019-03-01", periodsOwed: 0, amountOwed: 0 },
    ],
    [
      "paused on its due date",
      { status: "paused" },
      "2026-01-15",
      { state: "paused", nextDueDate: "2026-01-15", periodsOwed: 0, amountOwed: 0 },
    ],
    [
      "weekly, never paid since 2000: capped",
      { period: "weekly", amount: 12.5, cycleStart: "2000-01-01" },
      "2026-12-14",
      { state: "overdue", nextDueDate: "2000-01-01", periodsOwed: 1000, amountOwed: 12500 },
    ],
    [
      "yearly from a leap day, due on 28 February of a common year",
      { period: "yearly", cycleStart: "2024-02-29", paidThrough: "2025-02-28" },
      "2025-02-28",
      { state: "dueToday", nextDueDate: "2025-02-28", periodsOwed: 0, amountOwed: 0 },
    ],
  ])("%s", (_case, overrides, today, expected) => {
    expect(computeDues(plan(overrides), today)).toEqual(expected);
  });

  it("rounds the owed amount to cents", () => {
    // 7 x 0.1 is 0.7000000000000001 in binary floating point.
    const dues = computeDues(plan({ amount: 0.1, period: "weekly", cycleStart: "2026-01-01" }), "2026-02-13");
    expect(dues).toMatchObject({ periodsOwed: 7, amountOwed: 0.7 });
  });
});

describe("daysBetweenDateKeys", () => {
  it.each([
    ["2026-03-01", "2026-02-28", 1],
    ["2028-03-01", "2028-02-28", 2],
    ["2026-01-01", "2026-12-31", -364],
    ["2026-03-29", "2026-03-28", 1],
    ["2026-05-05", "2026-05-05", 0],
  ])("from %s back to %s is %i", (a, b, expected) => {
    expect(daysBetweenDateKeys(a, b)).toBe(expected);
  });
});
