/** The language choice: one button per supported language, the current one filled. */
import { Button } from "../../components";
import { supportedLanguages } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SettingsSection } from "./SettingsSection";

const LANGUAGE_LABEL_KEYS: Readonly<Record<string, string>> = {
  en: "settings.languageEn",
  es: "settings.languageEs",
  it: "settings.languageIt",
};

export interface LanguageSectionProps {
  language: string;
  setLanguage(language: string): void;
}

export function LanguageSection({ language, setLanguage }: LanguageSectionProps) {
  const { t } = useAppTranslation();
  return (
    <SettingsSection id="language" title={t("settings.language")}>
      <div className="flex flex-wrap gap-2">
        {supportedLanguages.map((code) => (
          <Button
            key={code}
            variant={code === language ? "primary" : "outline"}
            aria-pressed={code === language}
            onClick={() => setLanguage(code)}
          >
            {t(LANGUAGE_LABEL_KEYS[code])}
          </Button>
        ))}
      </div>
    </SettingsSection>
  );
}
