import type { NotificationPrefs } from "../backend/mappers";

/** The entries of `next` that differ from `current`; keys only `current` has are left alone on the server. */
export function notificationPrefsPatch(current: NotificationPrefs | null | undefined, next: NotificationPrefs): NotificationPrefs {
  const patch: NotificationPrefs = {};
  for (const [key, value] of Object.entries(next)) {
    if (!current || !Object.hasOwn(current, key) || current[key] !== value) patch[key] = value;
  }
  return patch;
}
