import { useRef, type ChangeEvent, type Ref, type SelectHTMLAttributes } from "react";
import { ChevronDown } from "lucide-react";
import { joinClassNames } from "./classNames";
import { errorAttributes, fieldControlClasses, FieldShell } from "./Field";
import { useFieldId } from "./fieldId";
import { useNativeValidation } from "./nativeValidity";
import { pickedValue } from "./selectPick";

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
  // WebKit fires a choice's "input" and its "change" in separate tasks, and a render at any point of either (a sync
  // landing, a dialog's transition) may put the controlled value back. The pick is read from the event as it began,
  // put back into the element for the owner to read, and reported once: on "input", or on a "change" with no "input".
  const reportedOnInput = useRef(false);
  const report = (event: ChangeEvent<HTMLSelectElement>) => {
    const select = event.currentTarget;
    select.value = pickedValue(event.nativeEvent, select);
    native.recheck(select);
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
            reportedOnInput.current = true;
            // Fired at the select itself, so its target is the select, as a change event's is.
            report(event as unknown as ChangeEvent<HTMLSelectElement>);
            onInput?.(event);
          }}
          onChange={(event) => {
            const reported = reportedOnInput.current;
            reportedOnInput.current = false;
            if (!reported) report(event);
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
