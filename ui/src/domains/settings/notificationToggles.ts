/** The notification switches of settings: which keys each group shows, and flipping one key. */
import type { NotificationPrefs } from "../../backend/mappers";
import { notificationPref } from "../inbox/prefs";

export const EMAIL_NOTIFICATION_KEYS = ["email_marketing", "email_workout_reminders", "email_weekly_summary"] as const;

/** A copy of the map with the key set to the opposite of what it is in effect (stored, else its default). */
export function togglePref(prefs: NotificationPrefs, key: string): NotificationPrefs {
  return { ...prefs, [key]: !notificationPref(prefs, key) };
}
