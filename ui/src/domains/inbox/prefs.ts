import type { NotificationPrefs } from "../../backend/mappers";

export const notificationPrefDefaults: Readonly<Record<string, boolean>> = {
  email_marketing: false,
  email_workout_reminders: true,
  email_meal_reminders: true,
  email_weekly_summary: true,
  push_workout_reminders: true,
  push_meal_reminders: true,
  push_messages: true,
  patient_accepted_invite: true,
  patient_logged_meal: false,
  patient_missed_meals: true,
  patient_water_goal: true,
  weekly_nutrition_report: true,
  streak_milestone: true,
  achievement_unlocked: true,
  meal_plan_assigned: true,
};

/** The stored choice, else the default; keys without a default count as on. */
export function notificationPref(prefs: NotificationPrefs | null | undefined, key: string): boolean {
  const stored = prefs?.[key];
  if (stored !== undefined && stored !== null) return stored;
  return Object.hasOwn(notificationPrefDefaults, key) ? notificationPrefDefaults[key] : true;
}
