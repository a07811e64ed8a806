import * as nativeNotification from "../../native/notification";
import type { RenderedNotification } from "./types";

export type PermissionAnswer = "granted" | "denied" | "default";

/** The desktop-notification platform. */
export interface NotificationPlatform {
  /** The web view's decided permission, or "default" while undecided; null without a notification object. */
  webPermission(): PermissionAnswer | null;
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<PermissionAnswer>;
  show(notification: RenderedNotification): void;
}

function pageNotification(): typeof Notification | undefined {
  return typeof window !== "undefined" && typeof window.Notification === "function" ? window.Notification : undefined;
}

/** The web view's permission state, with the host's notification plugin asked and showing. */
export const hostNotificationPlatform: NotificationPlatform = {
  webPermission: () => pageNotification()?.permission ?? null,
  isPermissionGranted: () => nativeNotification.isPermissionGranted(),
  requestPermission: () => nativeNotification.requestPermission(),
  show: (notification) => {
    void nativeNotification.sendNotification(notification).catch(() => undefined);
  },
};

export interface DesktopNotifier {
  ensureNotificationPermission(): Promise<boolean>;
  showOsNotification(notification: RenderedNotification): Promise<void>;
}

export function createDesktopNotifier(platform: NotificationPlatform): DesktopNotifier {
  // A denial holds for the rest of the process: the user is not asked again until a restart.
  let denied = false;
  let checking: Promise<boolean> | null = null;

  async function check(): Promise<boolean> {
    const decided = platform.webPermission();
    const granted = decided === "granted" || decided === "denied" ? decided === "granted" : await platform.isPermissionGranted();
    if (granted) return true;
    const answer = await platform.requestPermission();
    if (answer === "denied") denied = true;
    return answer === "granted";
  }

  function ensureNotificationPermission(): Promise<boolean> {
    checking ??= check().finally(() => {
      checking = null;
    });
    return checking;
  }

  async function showOsNotification(notification: RenderedNotification): Promise<void> {
    try {
      if (denied) return;
      if (await ensureNotificationPermission()) platform.show(notification);
    } catch {
      // A notification that cannot be shown must never disturb the feed.
    }
  }

  return { ensureNotificationPermission, showOsNotification };
}

const notifier = createDesktopNotifier(hostNotificationPlatform);
export const ensureNotificationPermission = notifier.ensureNotificationPermission;
export const showOsNotification = notifier.showOsNotification;
