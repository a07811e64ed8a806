/** Notification preferences: the e-mail keys, the gym alerts for owners and admins, the service bookings for staff. */
import { useEffect, useState, type ReactNode } from "react";
import { Bell, CalendarClock, Mail, type LucideIcon } from "lucide-react";
import type { NotificationPrefs } from "../../backend/mappers";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { isAdminRole, isPractitionerRole, type RoleValue } from "../../lib/rolePolicy";
import type { ProfilePatch } from "../../session/authStore";
import { notificationPref } from "../inbox/prefs";
import { gymNotificationTypes, serviceNotificationTypes } from "../inbox/types";
import { EMAIL_NOTIFICATION_KEYS, togglePref } from "./notificationToggles";
import { SettingsSection } from "./SettingsSection";
import { SettingsToggle } from "./SettingsToggle";

export interface NotificationsSectionProps {
  prefs: NotificationPrefs | undefined;
  role: RoleValue;
  updateProfile(patch: ProfilePatch): Promise<void>;
}

function Group({ icon: Icon, title, spaced, children }: { icon: LucideIcon; title: string; spaced?: boolean; children: ReactNode }) {
  return (
    <div className={spaced ? "mt-6" : undefined}>
      <h3 className="mb-1 flex items-center gap-2 text-sm font-semibold text-text">
        <Icon className="h-4 w-4" aria-hidden="true" />
        {title}
      </h3>
      {children}
    </div>
  );
}

export function NotificationsSection({ prefs, role, updateProfile }: NotificationsSectionProps) {
  const { t } = useAppTranslation();
  const [working, setWorking] = useState<NotificationPrefs>(() => ({ ...(prefs ?? {}) }));
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<{ text: string; failed: boolean } | null>(null);

  useEffect(() => setWorking({ ...(prefs ?? {}) }), [prefs]);

  async function toggle(key: string) {
    const next = togglePref(working, key);
    setWorking(next);
    setSaving(true);
    setMessage(null);
    try {
      await updateProfile({ notification_prefs: next });
      setMessage({ text: t("settings.notificationsSaved"), failed: false });
    } catch (error) {
      console.error("[settings] notif update failed:", error);
      setMessage({ text: t("errors.generic"), failed: true });
    } finally {
      setSaving(false);
    }
  }

  const typeSwitch = (type: string) => (
    <SettingsToggle
      key={type}
      label={t(`settings.notif.${type}.label`)}
      description={t(`settings.notif.${type}.description`)}
      checked={notificationPref(working, type)}
      disabled={saving}
      onChange={() => void toggle(type)}
    />
  );
  const admin = isAdminRole(role);
  const staff = admin || isPractitionerRole(role);

  return (
    <SettingsSection id="notifications" title={t("settings.notifications")}>
      <Group icon={Mail} title={t("settings.emailNotifications")}>
        {EMAIL_NOTIFICATION_KEYS.map((key) => (
          <SettingsToggle
            key={key}
            label={t(`settings.notification_${key}`)}
            checked={notificationPref(working, key)}
            disabled={saving}
            onChange={() => void toggle(key)}
          />
        ))}
      </Group>
      {admin && (
        <Group icon={Bell} title={t("settings.gymAlerts")} spaced>
          {gymNotificationTypes.map(typeSwitch)}
        </Group>
      )}
      {staff && (
        <Group icon={CalendarClock} title={t("settings.gymAlertsService")} spaced>
          {serviceNotificationTypes.map(typeSwitch)}
        </Group>
      )}
      {message && (
        <p role={message.failed ? "alert" : "status"} className={message.failed ? "mt-3 text-sm text-danger-fg" : "mt-3 text-xs text-text-secondary"}>
          {message.text}
        </p>
      )}
    </SettingsSection>
  );
}
