import { afterEach, describe, expect, it, vi } from "vitest";
import { awaitWithLimit } from "./awaitWithLimit";
import { parseAuthCallback } from "./parseAuthCallback";

const CALLBACK = "com.bramblewicks.korvane.gym.desktop://auth/callback";

describe("parseAuthCallback", () => {
  it.each([
    ["a code in the query", `${CALLBACK}?code=abc`, { kind: "code", code: "abc" }],
    ["a code in the fragment", `${CALLBACK}#code=abc`, { kind: "code", code: "abc" }],
    ["a trailing slash on the path", `${CALLBACK}/?code=abc`, { kind: "code", code: "abc" }],
    ["a query code with a fragment error", `${CALLBACK}?code=abc#error=access_denied&error_description=No`, { kind: "error", error: "access_denied", description: "No" }],
    ["a key in both keeps the query's", `${CALLBACK}?error=query_side#error=fragment_side`, { kind: "error", error: "query_side" }],
    ["error_code without error", `${CALLBACK}?error_code=otp_expired&code=abc`, { kind: "error", error: "otp_expired" }],
    ["neither code nor error", `${CALLBACK}?state=x`, null],
    ["another path", "com.bramblewicks.korvane.gym.desktop://auth/other?code=abc", null],
    ["another host", "com.bramblewicks.korvane.gym.desktop://evil/callback?code=abc", null],
    ["another scheme", "https://auth/callback?code=abc", null],
    ["text that is no URL", "not a url", null],
  ])("%s", (_label, url, expected) => {
    expect(parseAuthCallback(url, CALLBACK)).toEqual(expected);
  });

  it("answers nothing when the callback address itself does not parse", () => {
    expect(parseAuthCallback(`${CALLBACK}?code=abc`, "::")).toBeNull();
  });
});

describe("awaitWithLimit", () => {
  afterEach(() => vi.useRealTimers());

  it("answers the value, and forgets the timer and the abort handler", async () => {
    vi.useFakeTimers();
    const controller = new AbortController();
    const removed = vi.spyOn(controller.signal, "removeEventListener");
    await expect(awaitWithLimit(Promise.resolve(7), controller.signal, 1000)).resolves.toEqual({ kind: "value", value: 7 });
    expect(vi.getTimerCount()).toBe(0);
    expect(removed).toHaveBeenCalledWith("abort", expect.any(Function));
  });

  it("times out, and is aborted at once by an aborted signal or later by an abort", async () => {
    vi.useFakeTimers();
    const never = new Promise<number>(() => undefined);
    const timedOut = awaitWithLimit(never, undefined, 1000);
    await vi.advanceTimersByTimeAsync(1000);
    await expect(timedOut).resolves.toEqual({ kind: "timeout" });

    await expect(awaitWithLimit(never, AbortSignal.abort(), 1000)).resolves.toEqual({ kind: "aborted" });

    const controller = new AbortController();
    const aborted = awaitWithLimit(never, controller.signal, 1000);
    controller.abort();
    await expect(aborted).resolves.toEqual({ kind: "aborted" });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("passes a rejection on", async () => {
    await expect(awaitWithLimit(Promise.reject(new Error("boom")), undefined, 1000)).rejects.toThrow("boom");
  });
});
