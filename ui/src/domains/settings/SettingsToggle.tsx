/** A settings row with a label, an optional description, and a switch on the right. */
import { useId } from "react";
import { joinClassNames } from "../../components";

export interface SettingsToggleProps {
  label: string;
  description?: string;
  checked: boolean;
  onChange(): void;
  disabled?: boolean;
}

export function SettingsToggle({ label, description, checked, onChange, disabled = false }: SettingsToggleProps) {
  const labelId = useId();
  const descriptionId = useId();
  return (
    <div className="flex items-center justify-between gap-4 py-2">
      <div className="min-w-0">
        <p id={labelId} className="text-sm font-medium text-text">
          {label}
        </p>
        {description && (
          <p id={descriptionId} className="text-sm text-text-secondary">
            {description}
          </p>
        )}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        aria-describedby={description ? descriptionId : undefined}
        disabled={disabled}
        onClick={onChange}
        className={joinClassNames(
          "relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors",
          "focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50 disabled:cursor-not-allowed disabled:opacity-50",
          checked ? "bg-primary" : "bg-border",
        )}
      >
        <span
          aria-hidden="true"
          className={joinClassNames(
            "inline-block h-5 w-5 rounded-full bg-surface shadow transition-transform",
            checked ? "translate-x-5" : "translate-x-0.5",
          )}
        />
      </button>
    </div>
  );
}
