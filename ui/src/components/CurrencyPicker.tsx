import { useMemo, useState } from "react";
import { Check, Search } from "lucide-react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { joinClassNames } from "./classNames";
import { currencyOptions } from "./currency";
import { Input } from "./Input";

export interface CurrencyPickerProps {
  value: string;
  onChange: (code: string) => void;
  disabled?: boolean;
}

export function CurrencyPicker({ value, onChange, disabled = false }: CurrencyPickerProps) {
  const { t, i18n } = useAppTranslation();
  const [query, setQuery] = useState("");
  const language = i18n.language;
  const options = useMemo(() => currencyOptions({ locale: language, current: value, query }), [language, value, query]);
  const searchLabel = t("gymSettings.currency.search");

  return (
    <div className="flex flex-col gap-3">
      <Input
        type="search"
        icon={<Search size={16} />}
        placeholder={searchLabel}
        aria-label={searchLabel}
        autoComplete="off"
        disabled={disabled}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {options.length === 0 ? (
        <p className="text-sm text-text-muted">{t("gymSettings.currency.noMatches")}</p>
      ) : (
        <div
          role="listbox"
          aria-label={t("gymSettings.currency.label")}
          className="max-h-52 overflow-y-auto rounded-lg border border-border"
        >
          {options.map((option) => {
            const selected = option.code === value;
            return (
              <button
                key={option.code}
                type="button"
                role="option"
                aria-selected={selected}
                disabled={disabled}
                onClick={() => onChange(option.code)}
                className={joinClassNames(
                  "flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-text transition-colors hover:bg-surface-hover",
                  "focus:outline-none focus-visible:bg-surface-hover disabled:cursor-not-allowed disabled:opacity-50",
                )}
              >
                <span className="font-medium">{option.code}</span>
                <span className="flex-1 truncate text-text-secondary">{option.name}</span>
                {selected && <Check size={16} className="text-primary" aria-hidden="true" />}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
