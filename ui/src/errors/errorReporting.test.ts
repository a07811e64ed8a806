import { afterEach, describe, expect, it, vi } from "vitest";
import * as Sentry from "@sentry/browser";
import { createStore } from "zustand/vanilla";
import type { ErrorEvent } from "@sentry/browser";
import { bindErrorReportUser, errorReportOptions, initErrorReporting } from "./errorReporting";
import { REDACTED } from "./redaction";

const DSN = "https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/42";

describe("errorReportOptions", () => {
  it("switches reporting off and leaves the endpoint out when it is empty", () => {
    const options = errorReportOptions("  ", "production", "gym-desktop@0.1.3", "gym");
    expect(options.enabled).toBe(false);
    expect("dsn" in options).toBe(false);
  });

  it("configures the release, environment, tags, sampling and scrubbing", () => {
    const options = errorReportOptions(DSN, "production", "gym-desktop@0.1.3", "gym");
    expect(options).toMatchObject({
      dsn: DSN,
      enabled: true,
      environment: "production",
      release: "gym-desktop@0.1.3",
      initialScope: { tags: { app: "gym", platform: "desktop" } },
      tracesSampleRate: 0.1,
      dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [] },
    });
    const event = { type: undefined, message: "for a@b.co" } as ErrorEvent;
    expect(options.beforeSend?.(event, {})).toMatchObject({ message: `for ${REDACTED}` });
    expect(options.beforeBreadcrumb?.({ message: "a@b.co" })).toEqual({ message: REDACTED });
  });

  it("sets the app tag only when given", () => {
    expect(errorReportOptions(DSN, "production", "r").initialScope).toEqual({ tags: { platform: "desktop" } });
  });
});

describe("initErrorReporting", () => {
  afterEach(async () => {
    await Sentry.close();
    vi.restoreAllMocks();
  });

  it("sends nothing and fails nothing with an empty endpoint", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("{}"));
    initErrorReporting(Sentry, "");
    expect(() => Sentry.captureException(new Error("boom"))).not.toThrow();
    await Sentry.flush(50);
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it("scrubs a captured report before it is handed to the transport", async () => {
    const sent: string[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (_url, init) => {
      sent.push(String(init?.body ?? ""));
      return new Response("{}", { status: 200 });
    });
    initErrorReporting(Sentry, DSN);
    Sentry.setUser({ id: "u-1", email: "leak@b.co" } as Sentry.User);
    Sentry.captureException(new Error("no profile for leak@b.co"));
    await Sentry.flush(2000);
    const payload = sent.join("\n");
    expect(payload).toContain("no profile for [redacted]");
    expect(payload).toContain("gym-desktop@0.1.3");
    expect(payload).not.toContain("leak@b.co");
  });
});

describe("bindErrorReportUser", () => {
  it("clears the user at once, then follows sign-in and sign-out", () => {
    const store = createStore<{ user: { id: string } | null; other: number }>(() => ({ user: null, other: 0 }));
    const setUser = vi.fn();
    const unsubscribe = bindErrorReportUser(store, (state) => state.user?.id, { setUser });
    expect(setUser.mock.calls).toEqual([[null]]);

    store.setState({ user: { id: "u-1" } });
    store.setState({ other: 1 });
    store.setState({ user: { id: "u-2" } });
    store.setState({ user: null });
    expect(setUser.mock.calls).toEqual([[null], [{ id: "u-1" }], [{ id: "u-2" }], [null]]);

    unsubscribe();
    store.setState({ user: { id: "u-3" } });
    expect(setUser).toHaveBeenCalledTimes(4);
  });

  it("counts an empty id as no user", () => {
    const store = createStore<{ id: string }>(() => ({ id: "" }));
    const setUser = vi.fn();
    bindErrorReportUser(store, (state) => state.id, { setUser });
    store.setState({ id: "" });
    expect(setUser.mock.calls).toEqual([[null]]);
  });
});
