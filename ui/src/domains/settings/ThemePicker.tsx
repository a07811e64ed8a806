/** The theme choice as a radio group: light, dark, or following the system. */
import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { joinClassNames } from "../../components";
import type { ThemePreference } from "../../components/uiStore";
import { useAppTranslation } from "../../i18n/useAppTranslation";

const THEME_OPTIONS: readonly { value: ThemePreference; icon: LucideIcon }[] = [
  { value: "light", icon: Sun },
  { value: "dark", icon: Moon },
  { value: "system", icon: Monitor },
];

export interface ThemePickerProps {
  theme: ThemePreference;
  setTheme(theme: ThemePreference): void;
}

export function ThemePicker({ theme, setTheme }: ThemePickerProps) {
  const { t } = useAppTranslation();
  return (
    <div role="radiogroup" aria-label={t("settings.theme.title")} className="flex flex-wrap gap-2">
      {THEME_OPTIONS.map(({ value, icon: Icon }) => {
        const checked = value === theme;
        return (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={checked}
            onClick={() => setTheme(value)}
            className={joinClassNames(
              "inline-flex items-center gap-2 rounded-[var(--radius-button,0.5rem)] px-4 py-2 text-sm transition-colors",
              "focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50",
              checked ? "bg-primary text-on-primary" : "border border-border text-text hover:bg-surface-hover",
            )}
          >
            <Icon className="h-4 w-4" aria-hidden="true" />
            {t(`settings.theme.${value}`)}
          </button>
        );
      })}
    </div>
  );
}
