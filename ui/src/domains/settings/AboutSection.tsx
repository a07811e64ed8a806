/** The about section: the tagline and the application's version. */
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { APP_VERSION } from "./appVersion";
import { SettingsSection } from "./SettingsSection";

export function AboutSection() {
  const { t } = useAppTranslation();
  return (
    <SettingsSection id="about" title={t("settings.about")}>
      <p className="text-sm text-text">{t("settings.appTagline")}</p>
      <p className="mt-1 text-sm text-text-secondary">{`${t("settings.version")} ${APP_VERSION}`}</p>
    </SettingsSection>
  );
}
