import { describe, expect, it } from "vitest";
import { notificationPrefsPatch } from "./notificationPrefsPatch";

describe("notificationPrefsPatch", () => {
  it.each([
    [{ push_messages: true }, { push_messages: true }, {}],
    [{ push_messages: true }, { push_messages: false }, { push_messages: false }],
    [{}, { email_marketing: false }, { email_marketing: false }],
    [undefined, { email_marketing: false }, { email_marketing: false }],
    [{ push_messages: true, streak_milestone: false }, { push_messages: true }, {}],
  ])("%j → %j gives %j", (current, next, expected) => {
    expect(notificationPrefsPatch(current, next)).toEqual(expected);
  });
});
