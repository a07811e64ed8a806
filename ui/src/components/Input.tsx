import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ChangeEvent,
  type FocusEvent,
  type InputHTMLAttributes,
  type ReactNode,
  type Ref,
} from "react";
import { X } from "lucide-react";
import { useClearLabel } from "./clearLabel";
import { joinClassNames } from "./classNames";
import { errorAttributes, fieldControlClasses, FieldShell } from "./Field";
import { useFieldId } from "./fieldId";
import { useNativeValidation } from "./nativeValidity";

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "className"> {
  label?: string;
  error?: string;
  className?: string;
  icon?: ReactNode;
  rightElement?: ReactNode;
  clearLabel?: string;
  clearable?: boolean;
  ref?: Ref<HTMLInputElement>;
}

const CLEAR_CAPABLE_TYPES = new Set(["text", "search", "email", "tel", "url"]);

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

function nonEmpty(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  return String(value) !== "";
}

/** Sets the value the way typing does, so React's change handler sees one input event. */
function clearNativeValue(input: HTMLInputElement): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  if (setter) setter.call(input, "");
  else input.value = "";
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

export function Input({
  label,
  error,
  id,
  className,
  icon,
  rightElement,
  clearLabel: clearLabelProp,
  clearable = true,
  type,
  disabled,
  readOnly,
  value,
  defaultValue,
  onChange,
  onFocus,
  onBlur,
  onInvalid,
  ref,
  ...rest
}: InputProps) {
  const fieldId = useFieldId(id, label);
  const native = useNativeValidation();
  const shownError = error ?? native.message;
  const inputRef = useRef<HTMLInputElement | null>(null);
  const setRefs = useCallback(
    (node: HTMLInputElement | null) => {
      inputRef.current = node;
      assignRef(ref, node);
    },
    [ref],
  );
  const { clearLabel: providedClearLabel } = useClearLabel();
  const clearLabel = clearLabelProp ?? providedClearLabel;
  const clearCapable = Boolean(clearLabel) && clearable && (type === undefined || CLEAR_CAPABLE_TYPES.has(type));

  const [focused, setFocused] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [uncontrolledHasValue, setUncontrolledHasValue] = useState(() => nonEmpty(defaultValue));
  const controlled = value !== undefined;
  const hasValue = controlled ? nonEmpty(value) : uncontrolledHasValue;

  const rereadValue = useCallback(() => {
    if (!controlled && inputRef.current) setUncontrolledHasValue(inputRef.current.value !== "");
  }, [controlled]);

  useEffect(() => {
    const form = inputRef.current?.form;
    if (!form || controlled) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The reset event fires before the fields are reset, so the value is read just after.
    const onReset = () => {
      timer = setTimeout(rereadValue, 0);
    };
    form.addEventListener("reset", onReset);
    return () => {
      form.removeEventListener("reset", onReset);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [controlled, rereadValue]);

  const showClear = clearCapable && hasValue && !disabled && !readOnly && (focused || hovered);

  const handleChange = (event: ChangeEvent<HTMLInputElement>) => {
    if (!controlled) setUncontrolledHasValue(event.target.value !== "");
    native.recheck(event.target);
    onChange?.(event);
  };
  const handleFocus = (event: FocusEvent<HTMLInputElement>) => {
    setFocused(true);
    rereadValue();
    onFocus?.(event);
  };
  const handleBlur = (event: FocusEvent<HTMLInputElement>) => {
    setFocused(false);
    onBlur?.(event);
  };
  const handleClear = () => {
    const input = inputRef.current;
    if (!input) return;
    clearNativeValue(input);
    input.focus();
  };

  const paddingLeft = icon ? "pl-10" : "pl-3";
  const paddingRight = rightElement ? (clearCapable ? "pr-16" : "pr-10") : clearCapable ? "pr-9" : "pr-3";

  return (
    <FieldShell fieldId={fieldId} label={label} error={shownError} className={className}>
      <div
        className="relative"
        onPointerEnter={() => {
          setHovered(true);
          rereadValue();
        }}
        onPointerLeave={() => setHovered(false)}
      >
        {icon && (
          <span className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-text-muted" aria-hidden="true">
            {icon}
          </span>
        )}
        <input
          ref={setRefs}
          id={fieldId}
          type={type}
          disabled={disabled}
          readOnly={readOnly}
          value={value}
          defaultValue={defaultValue}
          onChange={handleChange}
          onFocus={handleFocus}
          onBlur={handleBlur}
          onInvalid={(event) => {
            native.onInvalid(event);
            onInvalid?.(event);
          }}
          {...errorAttributes(fieldId, shownError)}
          className={joinClassNames(
            fieldControlClasses(shownError),
            "py-2",
            paddingLeft,
            paddingRight,
            clearCapable && "[&::-webkit-search-cancel-button]:appearance-none",
          )}
          {...rest}
        />
        {showClear && (
          <button
            type="button"
            tabIndex={-1}
            aria-label={clearLabel}
            onMouseDown={(event) => event.preventDefault()}
            onClick={handleClear}
            className={joinClassNames(
              "absolute top-1/2 -translate-y-1/2 text-text-muted transition-colors hover:text-text",
              rightElement ? "right-9" : "right-2.5",
            )}
          >
            <X size={16} aria-hidden="true" />
          </button>
        )}
        {rightElement && <div className="absolute top-1/2 right-3 flex -translate-y-1/2 items-center">{rightElement}</div>}
      </div>
    </FieldShell>
  );
}
