import { describe, expect, it } from "vitest";
import { buildMembersCsv, type MembersCsvRow } from "./membersCsv";

const t = (key: string) => `«${key}»`;

function member(values: Partial<MembersCsvRow> & { profile?: Partial<MembersCsvRow["profile"]> }): MembersCsvRow {
  return {
    membership: { joinedAt: "2025-11-30T23:30:00.000Z" },
    billing: null,
    paymentStatus: "noPlan",
    ...values,
    profile: { email: "ana@example.com", fullName: "Ana Pérez", phone: "+54 (11) 4444-5555", ...values.profile },
  };
}

describe("buildMembersCsv", () => {
  it("writes the nine columns per member, joined on the gym's day", () => {
    const text = buildMembersCsv(
      [
        member({
          paymentStatus: "overdue",
          billing: { amount: 35.5, currency: "ARS", period: "monthly", paidThrough: "2026-01-10" },
        }),
        member({ profile: { fullName: undefined, phone: undefined, email: "-x@example.com" }, membership: { joinedAt: "2026-01-01T22:00:00-05:00" } }),
        member({ billing: { amount: 10, currency: "EUR", period: "weekly", paidThrough: null }, paymentStatus: "dueToday" }),
      ],
      { t, timeZone: "America/Argentina/Buenos_Aires" },
    );
    expect(text.split("\r\n")).toEqual([
      "\uFEFF«export.headers.name»,«export.headers.email»,«export.headers.phone»,«export.headers.status»,«export.headers.planAmount»," +
        "«export.headers.currency»,«export.headers.period»,«export.headers.paidThrough»,«export.headers.joined»",
      "Ana Pérez,ana@example.com,+54 (11) 4444-5555,«status.overdue»,35.5,ARS,«clients.dues.periods.monthly»,2026-01-10,2025-11-30",
      "'-x@example.com,'-x@example.com,,«status.noPlan»,,,,,2026-01-02",
      "Ana Pérez,ana@example.com,+54 (11) 4444-5555,«status.dueToday»,10,EUR,«clients.dues.periods.weekly»,,2025-11-30",
      "",
    ]);
  });

  it.each([
    ["America/Argentina/Buenos_Aires", "2026-03-31"],
    ["Europe/Madrid", "2026-04-01"],
  ])("dates a member who joined at 01:30 UTC on 1 April on the day of %s", (timeZone, day) => {
    const text = buildMembersCsv([member({ membership: { joinedAt: "2026-04-01T01:30:00.000Z" } })], { t, timeZone });
    expect(text.split("\r\n")[1].endsWith(`,${day}`)).toBe(true);
  });

  it("writes plan amounts as plain decimals", () => {
    const text = buildMembersCsv([member({ billing: { amount: 0.0000001, currency: "EUR", period: "monthly", paidThrough: null } })], { t });
    expect(text).toContain(",0.0000001,EUR,");
  });
});
