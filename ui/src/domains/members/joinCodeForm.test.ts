import { describe, expect, it } from "vitest";
import { joinCodeExpiry, readJoinCodeFields } from "./joinCodeForm";

const NOW = new Date(2026, 2, 25, 18, 30, 0);

describe("readJoinCodeFields", () => {
  it.each([
    ["7", "1", 7, 1],
    ["30", "", 30, null],
    [" 2 ", " 10 ", 2, 10],
  ])("days %j and max uses %j give a code valid %i days with limit %j", (daysValid, maxUses, days, limit) => {
    const read = readJoinCodeFields({ daysValid, maxUses }, NOW);
    expect(read).toEqual({ ok: true, expiresAt: joinCodeExpiry(NOW, days), maxUses: limit });
    if (read.ok) expect(read.expiresAt.getTime()).toBeGreaterThan(NOW.getTime());
  });

  it.each([
    ["0", "1", { daysValid: "clients.invite.invalidDays" }],
    ["-3", "1", { daysValid: "clients.invite.invalidDays" }],
    ["", "1", { daysValid: "clients.invite.invalidDays" }],
    ["0.5", "1", { daysValid: "clients.invite.invalidDays" }],
    ["1.5", "1", { daysValid: "clients.invite.invalidDays" }],
    ["1e3", "1", { daysValid: "clients.invite.invalidDays" }],
    ["7", "1e3", { maxUses: "clients.invite.invalidMaxUses" }],
    ["abc", "1", { daysValid: "clients.invite.invalidDays" }],
    ["1e300", "1", { daysValid: "clients.invite.invalidDays" }],
    ["7", "0", { maxUses: "clients.invite.invalidMaxUses" }],
    ["7", "1.5", { maxUses: "clients.invite.invalidMaxUses" }],
    ["7", "-2", { maxUses: "clients.invite.invalidMaxUses" }],
    ["7", "3000000000", { maxUses: "clients.invite.invalidMaxUses" }],
    ["0", "x", { daysValid: "clients.invite.invalidDays", maxUses: "clients.invite.invalidMaxUses" }],
  ])("refuses days %j with max uses %j", (daysValid, maxUses, errors) => {
    expect(readJoinCodeFields({ daysValid, maxUses }, NOW)).toEqual({ ok: false, errors });
  });
});

describe("joinCodeExpiry", () => {
  it("keeps the local time of day across a clock change", () => {
    const previous = process.env.TZ;
    process.env.TZ = "Europe/Madrid";
    try {
      // Madrid moves to summer time on 2026-03-29.
      const expiry = joinCodeExpiry(new Date(2026, 2, 25, 18, 30), 7);
      expect([expiry.getFullYear(), expiry.getMonth(), expiry.getDate(), expiry.getHours(), expiry.getMinutes()]).toEqual([2026, 3, 1, 18, 30]);
      expect(expiry.getTime() - new Date(2026, 2, 25, 18, 30).getTime()).toBe((7 * 24 - 1) * 3600 * 1000);
    } finally {
      process.env.TZ = previous;
    }
  });
});
