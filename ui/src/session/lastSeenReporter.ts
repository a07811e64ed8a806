import { useEffect, useRef } from "react";
import { backendClient } from "../backend/backendClient";

export const LAST_SEEN_KEY_PREFIX = "korvane:last_seen_reported:";

export type LastSeenOutcome = "skipped" | "offline" | "failed" | "reported";

export interface LastSeenDeps {
  read(key: string): string | null;
  write(key: string, value: string): void;
  isOnline(): boolean;
  touch(): Promise<{ error: unknown }>;
}

export type LastSeenReport = (userId: string, now?: Date) => Promise<LastSeenOutcome>;

const pad = (value: number, width: number) => String(value).padStart(width, "0");

/** The device-local calendar day, "YYYY-MM-DD". */
export function localDay(now: Date): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1, 2)}-${pad(now.getDate(), 2)}`;
}

/** Reports presence at most once per user and local day; a report asked while one runs shares it. */
export function createLastSeenReporter(deps: LastSeenDeps): LastSeenReport {
  const inFlight = new Map<string, Promise<LastSeenOutcome>>();

  async function report(userId: string, now: Date): Promise<LastSeenOutcome> {
    const key = LAST_SEEN_KEY_PREFIX + userId;
    const today = localDay(now);
    let stored: string | null = null;
    try {
      stored = deps.read(key);
    } catch {
      stored = null;
    }
    if (stored === today) return "skipped";
    if (!deps.isOnline()) return "offline";
    try {
      const { error } = await deps.touch();
      if (error) return "failed";
    } catch {
      return "failed";
    }
    try {
      deps.write(key, today);
    } catch {
      // Without the marker the next return to the foreground simply reports again.
    }
    return "reported";
  }

  return (userId, now = new Date()) => {
    const running = inFlight.get(userId);
    if (running) return running;
    const pending = report(userId, now).finally(() => {
      if (inFlight.get(userId) === pending) inFlight.delete(userId);
    });
    inFlight.set(userId, pending);
    return pending;
  };
}

export const lastSeenReporter: LastSeenReport = createLastSeenReporter({
  read: (key) => window.localStorage.getItem(key),
  write: (key, value) => window.localStorage.setItem(key, value),
  isOnline: () => typeof navigator === "undefined" || navigator.onLine !== false,
  touch: async () => {
    const { error } = await backendClient.rpc("touch_last_seen");
    return { error };
  },
});

/** Calls back whenever the document becomes visible again. */
export function subscribeForeground(callback: () => void): () => void {
  if (typeof document === "undefined") return () => undefined;
  const onChange = () => {
    if (document.visibilityState === "visible") callback();
  };
  document.addEventListener("visibilitychange", onChange);
  return () => document.removeEventListener("visibilitychange", onChange);
}

/** Reports for the signed-in user at once and at each return to the foreground. */
export function useLastSeenReport(
  userId: string | null | undefined,
  report: LastSeenReport,
  subscribe: (callback: () => void) => () => void,
): void {
  const latest = useRef(report);
  latest.current = report;
  useEffect(() => {
    if (!userId) return undefined;
    const run = () => {
      latest.current(userId).catch(() => undefined);
    };
    run();
    return subscribe(run);
  }, [userId, subscribe]);
}
