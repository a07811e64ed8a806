/** The appearance section: a line of explanation and the theme picker. */
import type { ThemePreference } from "../../components/uiStore";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SettingsSection } from "./SettingsSection";
import { ThemePicker } from "./ThemePicker";

export interface AppearanceSectionProps {
  theme: ThemePreference;
  setTheme(theme: ThemePreference): void;
}

export function AppearanceSection({ theme, setTheme }: AppearanceSectionProps) {
  const { t } = useAppTranslation();
  return (
    <SettingsSection id="appearance" title={t("settings.appearance")}>
      <p className="mb-3 text-sm text-text-secondary">{t("settings.theme.description")}</p>
      <ThemePicker theme={theme} setTheme={setTheme} />
    </SettingsSection>
  );
}
