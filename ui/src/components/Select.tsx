import { useRef, type ChangeEvent, type Ref, type SelectHTMLAttributes } from "react";
import { ChevronDown } from "lucide-react";
import { joinClassNames } from "./classNames";
import { errorAttributes, fieldControlClasses, FieldShell } from "./Field";
import { useFieldId } from "./fieldId";
import { useNativeValidation } from "./nativeValidity";

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, "className"> {
  label?: string;
  error?: string;
  className?: string;
  options: SelectOption[];
  placeholder?: string;
  ref?: Ref<HTMLSelectElement>;
}

export function Select({ label, error, id, className, options, placeholder, value, defaultValue, ref, onInvalid, onInput, onChange, ...rest }: SelectProps) {
  const fieldId = useFieldId(id, label);
  const native = useNativeValidation();
  const shownError = error ?? native.message;
  // Without a chosen value the field must start on the placeholder, not on the first real option.
  const initial = placeholder !== undefined && value === undefined && defaultValue === undefined ? "" : defaultValue;
  // WebKit fires a choice's "input" and its "change" in separate tasks, and a render in between (a sync
  // landing, a dialog's transition) puts the controlled value back before "change" is read. The choice is
  // taken on "input", and the "change" that follows with the same value is not reported twice.
  const takenOnInput = useRef<string | null>(null);
  const report = (event: ChangeEvent<HTMLSelectElement>) => {
    native.recheck(event.target);
    onChange?.(event);
  };
  return (
    <FieldShell fieldId={fieldId} label={label} error={shownError} className={className}>
      <div className="relative">
        <select
          ref={ref}
          id={fieldId}
          value={value}
          defaultValue={initial}
          {...errorAttributes(fieldId, shownError)}
          className={joinClassNames(fieldControlClasses(shownError), "appearance-none py-2 pr-10 pl-3")}
          onInvalid={(event) => {
            native.onInvalid(event);
            onInvalid?.(event);
          }}
          onInput={(event) => {
            takenOnInput.current = event.currentTarget.value;
            // Fired at the select itself, so its target is the select, as a change event's is.
            report(event as unknown as ChangeEvent<HTMLSelectElement>);
            onInput?.(event);
          }}
          onChange={(event) => {
            const taken = takenOnInput.current === event.target.value;
            takenOnInput.current = null;
            if (!taken) report(event);
          }}
          {...rest}
        >
          {placeholder !== undefined && (
            <option value="" disabled>
              {placeholder}
            </option>
          )}
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <ChevronDown
          className="pointer-events-none absolute top-1/2 right-3 h-4 w-4 -translate-y-1/2 text-text-muted"
          aria-hidden="true"
        />
      </div>
    </FieldShell>
  );
}
