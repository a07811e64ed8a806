import { describe, expect, it } from "vitest";
import { togglePref } from "./notificationToggles";

describe("togglePref", () => {
  it.each([
    ["turns on a key that is off by default", {}, "email_marketing", { email_marketing: true }],
    ["turns off a key that is on by default", {}, "email_weekly_summary", { email_weekly_summary: false }],
    ["turns off a key without a default", {}, "service_booked", { service_booked: false }],
    ["flips a stored value and keeps the others", { service_booked: false, email_marketing: true }, "service_booked", { service_booked: true, email_marketing: true }],
  ])("%s", (_label, prefs, key, expected) => {
    const before = { ...prefs };
    expect(togglePref(prefs, key)).toEqual(expected);
    expect(prefs).toEqual(before);
  });
});
