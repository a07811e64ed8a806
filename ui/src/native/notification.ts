import { invoke } from "./invoke";

export type NotificationPermissionState = "granted" | "denied" | "default";

export interface DesktopNotification {
  title: string;
  body?: string;
}

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke<boolean | null>("plugin:notification|is_permission_granted")) === true;
}

export async function requestPermission(): Promise<NotificationPermissionState> {
  const answer = await invoke<string>("plugin:notification|request_permission");
  return answer === "granted" || answer === "denied" ? answer : "default";
}

export async function sendNotification(notification: DesktopNotification): Promise<void> {
  await invoke<null>("plugin:notification|notify", { options: { ...notification } });
}
