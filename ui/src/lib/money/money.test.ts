import { describe, expect, it } from "vitest";
import { decimalText, formatMoney, fromCents, sumCents, timesCents, toCents } from "./money";

describe("toCents", () => {
  it.each<[number, number]>([
    [1.005, 101],
    [1.004, 100],
    [0.015, 2],
    [2.675, 268],
    [19.99, 1999],
    [0.1, 10],
    [1000000000, 100000000000],
    [0, 0],
    [-0, 0],
    [-1.005, -101],
    [-2.5, -250],
    [0.0000001, 0],
    [0.005, 1],
  ])("%d is %d cents", (amount, cents) => {
    expect(Object.is(toCents(amount), cents)).toBe(true);
  });
});

describe("sums and products stay exact", () => {
  it("adds many small amounts without drift", () => {
    expect(sumCents(Array.from({ length: 1000 }, () => 0.1))).toBe(10000);
    expect(sumCents([0.1, 0.2])).toBe(toCents(0.3));
  });

  it("gives a balance of exactly zero for 0.3 income against 0.1 + 0.2 expenses", () => {
    const balance = sumCents([0.3]) - sumCents([0.1, 0.2]);
    expect(Object.is(fromCents(balance), 0)).toBe(true);
    expect(formatMoney(balance, "EUR", "en-US")).toBe("€0.00");
  });

  it.each<[number, number, number]>([
    [1.005, 1, 101],
    [1.005, 3, 302],
    [19.99, 3, 5997],
    [0.1, 1000, 10000],
    [45.5, 2, 9100],
    [-0.125, 3, -38],
  ])("%d times %d is %d cents, rounded once", (amount, count, cents) => {
    expect(timesCents(amount, count)).toBe(cents);
  });
});

describe("formatMoney", () => {
  it.each<[number, string, string, string]>([
    [9100, "EUR", "en-US", "€91.00"],
    [4550, "EUR", "en-US", "€45.50"],
    [-1050, "USD", "en-US", "-$10.50"],
    [0, "EUR", "en-US", "€0.00"],
    [-0, "EUR", "en-US", "€0.00"],
    [123456, "EUR", "es-ES", "1234,56\u00a0€"],
    [4550, "EU", "en-US", "45.50 EU"],
  ])("%d cents in %s (%s) reads %j", (cents, currency, locale, text) => {
    expect(formatMoney(cents, currency, locale)).toBe(text);
  });
});

describe("decimalText", () => {
  it.each<[number, string]>([
    [0.0000001, "0.0000001"],
    [1.5e-7, "0.00000015"],
    [1e21, "1000000000000000000000"],
    [12.5, "12.5"],
    [-0.00001, "-0.00001"],
    [-0, "0"],
    [1000000000, "1000000000"],
  ])("writes %d as %j", (value, text) => {
    expect(decimalText(value)).toBe(text);
  });
});
