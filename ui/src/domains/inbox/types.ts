/** The notification kinds the program knows, their payload, and where each leads. */

export const gymNotificationTypes = [
  "membership_request",
  "staff_invite_accepted",
  "class_capacity_full",
  "finance_weekly_summary",
] as const;

export const serviceNotificationTypes = ["service_booked", "service_cancelled"] as const;

export type NotificationType =
  | (typeof gymNotificationTypes)[number]
  | (typeof serviceNotificationTypes)[number];

const RENDERABLE: ReadonlySet<string> = new Set<string>([...gymNotificationTypes, ...serviceNotificationTypes]);

export type NotificationData = Record<string, unknown>;

/** The server's shape, for a realtime message and a row of the notifications table alike. */
export interface NotificationPayload {
  id: string;
  type: string;
  data: NotificationData;
  created_at: string;
}

export interface RenderedNotification {
  title: string;
  body: string;
}

export interface NotificationTarget {
  path: string;
  clientStatus?: string;
}

export function isRenderableNotificationType(type: unknown): type is NotificationType {
  return typeof type === "string" && RENDERABLE.has(type);
}

const TARGETS: Record<NotificationType, NotificationTarget> = {
  membership_request: { path: "/clients", clientStatus: "pending" },
  staff_invite_accepted: { path: "/staff" },
  class_capacity_full: { path: "/classes" },
  finance_weekly_summary: { path: "/finances" },
  service_booked: { path: "/agenda" },
  service_cancelled: { path: "/agenda" },
};

// Kinds that announce rows other people changed in the mirrored tables; a sync brings them in.
const MIRROR_CHANGES: ReadonlySet<string> = new Set<NotificationType>([
  "membership_request",
  "staff_invite_accepted",
  "class_capacity_full",
  "service_booked",
  "service_cancelled",
]);

export function namesMirrorChange(type: string): boolean {
  return MIRROR_CHANGES.has(type);
}

export function notificationTarget(type: string): NotificationTarget | null {
  return isRenderableNotificationType(type) ? { ...TARGETS[type] } : null;
}

/** A JSON object that is not a list; anything else reads as an empty object. */
export function asDataObject(value: unknown): NotificationData {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as NotificationData) : {};
}
