// Which pack pays a session, who may collect what, and the payment state of a seat.
import { describe, expect, it } from "vitest";
import {
  canCollectServicePayment,
  isCalendarDate,
  isSeatPayable,
  packBalance,
  packSaleCurrency,
  packStatus,
  pickPackForSession,
  seatPaymentState,
  validatePackSale,
  validatePaymentForRole,
  validateServicePayment,
} from "./packRules";
import { appointment, pack, seat } from "./snapshotFixture";

const ROME = "Europe/Rome";
// 21:30Z is 23:30 on the 10th in Rome; 22:30Z is already 00:30 on the 11th there, though still the 10th in UTC.
const LATE_ON_TENTH = new Date("2026-06-10T21:30:00Z");
const EARLY_ON_ELEVENTH = new Date("2026-06-10T22:30:00Z");

function packOf(id: string, fields: Partial<ReturnType<typeof pack>>) {
  return { ...pack(id, "pat-1"), ...fields };
}

describe("pickPackForSession", () => {
  const older = new Date("2026-01-01T00:00:00Z");
  const newer = new Date("2026-02-01T00:00:00Z");

  it.each([
    ["this service's pack over an older any-service pack", [packOf("any", { createdAt: older }), packOf("svc", { serviceId: "svc-1", createdAt: newer })], "svc"],
    ["the older of two packs for this service", [packOf("new", { serviceId: "svc-1", createdAt: newer }), packOf("old", { serviceId: "svc-1", createdAt: older })], "old"],
    ["an any-service pack when none is for this service", [packOf("other", { serviceId: "svc-2" }), packOf("any", {})], "any"],
    ["no pack once all sessions are used", [packOf("used", { sessionsUsed: 5 })], null],
    ["an unpaid pack as well as a paid one", [packOf("unpaid", { paidAt: null })], "unpaid"],
  ])("takes %s", (_label, packs, expected) => {
    expect(pickPackForSession(packs, "svc-1", LATE_ON_TENTH, ROME)?.id ?? null).toBe(expected);
  });

  it.each([
    ["expiring on the session's day in the gym's zone", LATE_ON_TENTH, "2026-06-10", "p"],
    ["expired the day before the session's day", EARLY_ON_ELEVENTH, "2026-06-10", null],
    ["expiring later", EARLY_ON_ELEVENTH, "2026-07-01", "p"],
  ])("a pack %s", (_label, startsAt, expiresOn, expected) => {
    expect(pickPackForSession([packOf("p", { expiresOn })], "svc-1", startsAt, ROME)?.id ?? null).toBe(expected);
  });
});

describe("who may collect a session payment", () => {
  it.each([
    ["owner", "u1", "pr-2", false, true],
    ["admin", "u1", "pr-2", false, true],
    ["practitioner", "pr-1", "pr-1", true, true],
    ["practitioner", "pr-1", "pr-2", true, false],
    ["practitioner", "pr-1", "pr-1", false, false],
    ["client", "pr-1", "pr-1", true, false],
    [null, "pr-1", "pr-1", true, false],
  ])("%s as %s on %s's appointment, collect flag %s: %s", (role, userId, appointmentPractitionerId, flag, expected) => {
    expect(
      canCollectServicePayment({ role, userId, appointmentPractitionerId, practitionersCanCollect: flag }),
    ).toBe(expected);
  });
});

describe("validatePaymentForRole", () => {
  const today = "2026-10-10";
  const practitioner = { role: "practitioner", today, price: 40, categoryId: "cat-x" };

  it.each([
    ["2026-10-03", true],
    ["2026-10-10", true],
    ["2026-10-02", false],
    ["2026-10-11", false],
    ["2026-02-30", false],
    ["10/10/2026", false],
  ])("a practitioner dating a payment %s passes: %s", (paidOn, ok) => {
    const result = validatePaymentForRole({ ...practitioner, paidOn });
    expect(result.ok).toBe(ok);
    if (!result.ok) expect(result.errors).toEqual({ date: true });
  });

  it("locks a practitioner to the session price, compared in cents, and drops their category", () => {
    expect(validatePaymentForRole({ ...practitioner, amount: 39.99, paidOn: today })).toEqual({
      ok: false,
      errors: { amount: true },
    });
    const fractional = validatePaymentForRole({ ...practitioner, price: 0.3, amount: 0.1 + 0.2, paidOn: today });
    expect(fractional).toEqual({ ok: true, value: { amount: 0.3, paidOn: today } });
    expect(validatePaymentForRole({ ...practitioner, paidOn: today })).toEqual({
      ok: true,
      value: { amount: 40, paidOn: today },
    });
  });

  it("lets an owner enter any positive amount, any date and a category", () => {
    const owner = { role: "owner", today, price: 40 };
    expect(validatePaymentForRole({ ...owner, amount: 12.5, categoryId: "cat-x", paidOn: "2020-01-01" })).toEqual({
      ok: true,
      value: { amount: 12.5, categoryId: "cat-x", paidOn: "2020-01-01" },
    });
    expect(validatePaymentForRole({ ...owner, amount: 0, paidOn: today })).toEqual({ ok: false, errors: { amount: true } });
    expect(validatePaymentForRole({ ...owner, amount: Number.NaN, paidOn: "2026-13-01" })).toEqual({
      ok: false,
      errors: { amount: true, date: true },
    });
  });
});

describe("form checks of payments and pack sales", () => {
  it.each([
    [1_000_000_000, "2026-10-10", {}],
    [1_000_000_000.01, "2026-10-10", { amount: "services.validation.amountRange" }],
    [0, "2026-10-10", { amount: "services.validation.amountRange" }],
    [Number.POSITIVE_INFINITY, "2026-02-29", { amount: "services.validation.amountRange", paidOn: "services.validation.dateInvalid" }],
    [10, "2028-02-29", {}],
  ])("a payment of %s on %s", (amount, paidOn, expected) => {
    expect(validateServicePayment({ amount, paidOn })).toEqual(expected);
  });

  it.each([
    [{ sessionsTotal: 10, price: 0, expiresOn: null }, {}],
    [{ sessionsTotal: 500, price: 1_000_000_000, expiresOn: "2027-01-31" }, {}],
    [{ sessionsTotal: 0, price: 10, expiresOn: null }, { sessionsTotal: "services.validation.sessionsRange" }],
    [{ sessionsTotal: 2.5, price: -1, expiresOn: "31/01/2027" }, {
      sessionsTotal: "services.validation.sessionsRange",
      price: "services.validation.priceRange",
      expiresOn: "services.validation.dateInvalid",
    }],
  ])("a pack sale %j", (sale, expected) => {
    expect(validatePackSale(sale)).toEqual(expected);
  });

  it.each([
    ["2026-02-28", true],
    ["2026-02-29", false],
    ["2028-02-29", true],
    ["2026-04-31", false],
    ["2026-4-01", false],
    ["", false],
  ])("%j is a calendar date: %s", (text, expected) => {
    expect(isCalendarDate(text)).toBe(expected);
  });
});

describe("pack state", () => {
  it.each([
    ["expiring on the gym's today", { expiresOn: "2026-06-10" }, LATE_ON_TENTH, "active"],
    ["on the day after its expiry", { expiresOn: "2026-06-10" }, EARLY_ON_ELEVENTH, "expired"],
    ["fully used and expired", { expiresOn: "2026-01-01", sessionsTotal: 10, sessionsUsed: 10 }, EARLY_ON_ELEVENTH, "exhausted"],
    ["without an expiry", { sessionsUsed: 4 }, EARLY_ON_ELEVENTH, "active"],
  ])("a pack %s is %s", (_label, fields, now, expected) => {
    expect(packStatus(packOf("p", fields), now, ROME)).toBe(expected);
  });

  it("never shows a negative balance", () => {
    expect(packBalance(packOf("p", { sessionsTotal: 10, sessionsUsed: 10 }))).toEqual({ remaining: 0, total: 10 });
    expect(packBalance(packOf("p", { sessionsTotal: 3, sessionsUsed: 7 }))).toEqual({ remaining: 0, total: 3 });
  });
});

describe("the payment state of a seat", () => {
  const scheduled = { ...appointment("a1", "pr-1"), startsAt: LATE_ON_TENTH };
  const cancelled = { ...scheduled, status: "cancelled" };
  const open = [packOf("p", {})];

  it.each([
    ["a booked seat with an eligible pack", seat("s", "a1", "pat-1"), scheduled, open, "pack_available", true],
    ["an attended seat that took a pack", { ...seat("s", "a1", "pat-1", "attended"), packId: "p" }, scheduled, open, "covered_by_pack", false],
    ["an attended seat without a pack", seat("s", "a1", "pat-1", "attended"), scheduled, open, "unpaid", true],
    ["a booked seat without packs", seat("s", "a1", "pat-1"), scheduled, [], "unpaid", true],
    ["a paid seat", { ...seat("s", "a1", "pat-1"), financeId: "f1" }, scheduled, open, "paid", false],
    ["a cancelled seat", { ...seat("s", "a1", "pat-1", "cancelled"), financeId: "f1" }, scheduled, open, "cancelled", false],
    ["a seat of a cancelled appointment", seat("s", "a1", "pat-1"), cancelled, open, "cancelled", false],
  ])("%s", (_label, attendee, appt, packs, state, payable) => {
    expect(seatPaymentState({ attendee, appointment: appt, packs, zone: ROME })).toBe(state);
    expect(isSeatPayable({ attendee, appointment: appt })).toBe(payable);
  });
});

describe("packSaleCurrency", () => {
  const snapshot = { currency: "EUR", services: [{ id: "svc-usd", currency: "USD" }] };

  it.each([
    ["a service's pack carries the service's currency", "svc-usd", "USD"],
    ["a pack for any service carries the gym's", null, "EUR"],
    ["an unknown service falls back to the gym's", "svc-x", "EUR"],
  ])("%s", (_label, serviceId, expected) => {
    expect(packSaleCurrency(snapshot, serviceId)).toBe(expected);
  });
});
