import { describe, expect, it } from "vitest";
import { gate } from "../../../test/scriptedBackend";
import { createDesktopNotifier, type NotificationPlatform, type PermissionAnswer } from "./desktopNotification";

function platform(initial: PermissionAnswer | null, answer: PermissionAnswer, pluginGranted = false) {
  const calls = { asked: 0, requested: 0, shown: [] as string[] };
  const value: NotificationPlatform = {
    webPermission: () => initial,
    isPermissionGranted: async () => {
      calls.asked += 1;
      return pluginGranted;
    },
    requestPermission: async () => {
      calls.requested += 1;
      return answer;
    },
    show: ({ title }) => {
      calls.shown.push(title);
    },
  };
  return { value, calls };
}

describe("desktop notifications", () => {
  it("asks again for no permission after a denial, until the process restarts", async () => {
    const p = platform("default", "denied");
    const notifier = createDesktopNotifier(p.value);
    await notifier.showOsNotification({ title: "a", body: "" });
    await notifier.showOsNotification({ title: "b", body: "" });
    expect(p.calls).toEqual({ asked: 1, requested: 1, shown: [] });
  });

  it.each([
    ["granted by the web view", "granted" as const, false, { asked: 0, requested: 0 }],
    ["undecided, granted by the plugin", "default" as const, true, { asked: 1, requested: 0 }],
  ])("shows when %s", async (_label, initial, pluginGranted, expected) => {
    const p = platform(initial, "denied", pluginGranted);
    await createDesktopNotifier(p.value).showOsNotification({ title: "t", body: "b" });
    expect(p.calls).toEqual({ ...expected, shown: ["t"] });
  });

  it("shares one pending permission check between callers", async () => {
    const held = gate<PermissionAnswer>();
    let requests = 0;
    const notifier = createDesktopNotifier({
      webPermission: () => "default",
      isPermissionGranted: async () => false,
      requestPermission: () => {
        requests += 1;
        return held.promise;
      },
      show: () => undefined,
    });
    const first = notifier.ensureNotificationPermission();
    const second = notifier.ensureNotificationPermission();
    held.open("granted");
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(requests).toBe(1);
  });

  it("never fails when the platform throws", async () => {
    const notifier = createDesktopNotifier({
      webPermission: () => null,
      isPermissionGranted: async () => {
        throw new Error("no plugin");
      },
      requestPermission: async () => "granted",
      show: () => undefined,
    });
    await expect(notifier.showOsNotification({ title: "t", body: "" })).resolves.toBeUndefined();
  });
});
