import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { gate } from "../../test/scriptedBackend";
import { createLastSeenReporter, localDay, subscribeForeground, useLastSeenReport, type LastSeenDeps } from "./lastSeenReporter";

function device(overrides: Partial<LastSeenDeps> = {}) {
  const storage = new Map<string, string>();
  const calls = { touch: 0 };
  let online = true;
  const deps: LastSeenDeps = {
    read: (key) => storage.get(key) ?? null,
    write: (key, value) => {
      storage.set(key, value);
    },
    isOnline: () => online,
    touch: async () => {
      calls.touch += 1;
      return { error: null };
    },
    ...overrides,
  };
  return { report: createLastSeenReporter(deps), storage, calls, setOnline: (value: boolean) => (online = value) };
}

const MORNING = new Date(2026, 0, 5, 9, 0);
const EVENING = new Date(2026, 0, 5, 23, 59);
const NEXT_DAY = new Date(2026, 0, 6, 0, 1);

describe("lastSeenReporter", () => {
  it("reports once per user and local day", async () => {
    const d = device();
    expect(await d.report("u1", MORNING)).toBe("reported");
    expect(await d.report("u1", EVENING)).toBe("skipped");
    expect(await d.report("u2", EVENING)).toBe("reported");
    expect(await d.report("u1", NEXT_DAY)).toBe("reported");
    expect(d.calls.touch).toBe(3);
    expect(d.storage.get("korvane:last_seen_reported:u1")).toBe("2026-01-06");
  });

  it("stores nothing while offline or after a failed call, so the next return tries again", async () => {
    let fail = true;
    const d = device({ touch: async () => (fail ? { error: { message: "boom" } } : { error: null }) });
    d.setOnline(false);
    expect(await d.report("u1", MORNING)).toBe("offline");
    d.setOnline(true);
    expect(await d.report("u1", MORNING)).toBe("failed");
    fail = false;
    expect(await d.report("u1", MORNING)).toBe("reported");
  });

  it("answers reported when the marker cannot be written, and calls again next time", async () => {
    const d = device({
      write: () => {
        throw new Error("quota");
      },
      read: () => {
        throw new Error("denied");
      },
    });
    expect(await d.report("u1", MORNING)).toBe("reported");
    expect(await d.report("u1", MORNING)).toBe("reported");
    expect(d.calls.touch).toBe(2);
  });

  it("shares a running report between quick returns", async () => {
    const held = gate<{ error: unknown }>();
    let touches = 0;
    const d = device({
      touch: () => {
        touches += 1;
        return held.promise;
      },
    });
    const first = d.report("u1", MORNING);
    const second = d.report("u1", MORNING);
    held.open({ error: null });
    expect(await Promise.all([first, second])).toEqual(["reported", "reported"]);
    expect(touches).toBe(1);
  });

  it("pads the day", () => {
    expect(localDay(new Date(987, 2, 4))).toBe("0987-03-04");
  });
});

describe("useLastSeenReport", () => {
  function setVisibility(state: DocumentVisibilityState) {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
    document.dispatchEvent(new Event("visibilitychange"));
  }

  it("reports at once and at each return to the foreground, for the current user only", async () => {
    const report = vi.fn(async () => "reported" as const);
    const { rerender, unmount } = renderHook(({ id }) => useLastSeenReport(id, report, subscribeForeground), {
      initialProps: { id: null as string | null },
    });
    expect(report).not.toHaveBeenCalled();
    rerender({ id: "u1" });
    expect(report).toHaveBeenLastCalledWith("u1");
    act(() => setVisibility("hidden"));
    act(() => setVisibility("visible"));
    expect(report).toHaveBeenCalledTimes(2);
    rerender({ id: "u2" });
    act(() => setVisibility("visible"));
    expect(report.mock.calls.map((c) => (c as unknown[])[0])).toEqual(["u1", "u1", "u2", "u2"]);
    unmount();
    act(() => setVisibility("visible"));
    expect(report).toHaveBeenCalledTimes(4);
  });
});
