/**
 * The field's own translated error for the browser's built-in checks (required, e-mail, lengths, ranges):
 * the web view shows no bubble of its own, so without this a refused submit only moved the focus.
 */
import { useCallback, useState, type FormEvent } from "react";
import { useAppTranslation } from "../i18n/useAppTranslation";

type Translate = (key: string, options?: Record<string, unknown>) => string;
type CheckedControl = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

/** The translated text for what the control's validity says is wrong; null when it is valid. */
export function validityMessage(control: CheckedControl, t: Translate): string | null {
  const { validity } = control;
  if (validity.valid) return null;
  if (validity.valueMissing) return t("fieldErrors.required");
  if (validity.typeMismatch) {
    const type = control instanceof HTMLInputElement ? control.type : "";
    return t(type === "email" ? "fieldErrors.email" : type === "url" ? "fieldErrors.url" : "fieldErrors.invalid");
  }
  if (validity.tooShort && "minLength" in control) return t("fieldErrors.tooShort", { count: control.minLength });
  if (validity.tooLong && "maxLength" in control) return t("fieldErrors.tooLong", { count: control.maxLength });
  if (validity.rangeUnderflow && control instanceof HTMLInputElement) return t("fieldErrors.rangeUnderflow", { min: control.min });
  if (validity.rangeOverflow && control instanceof HTMLInputElement) return t("fieldErrors.rangeOverflow", { max: control.max });
  return t("fieldErrors.invalid");
}

// Reads `validity` only: matching ":invalid" or calling checkValidity would fire "invalid" again.
function firstRefused(control: CheckedControl): Element | null {
  const form = control.form;
  if (!form) return control;
  for (const element of Array.from(form.elements)) {
    const validity = (element as Partial<CheckedControl>).validity;
    if (validity && !validity.valid && (element as HTMLInputElement).willValidate) return element;
  }
  return null;
}

export interface NativeValidation {
  /** The message of the last refused check, until the value passes. */
  message: string | undefined;
  onInvalid(event: FormEvent<CheckedControl>): void;
  /** Re-reads the control after an edit, so a message goes once the value passes. */
  recheck(control: CheckedControl): void;
}

export function useNativeValidation(): NativeValidation {
  const { t } = useAppTranslation();
  const [message, setMessage] = useState<string | undefined>(undefined);
  const onInvalid = useCallback(
    (event: FormEvent<CheckedControl>) => {
      const control = event.currentTarget;
      // The field shows the reason itself; the browser's own bubble is not wanted either.
      event.preventDefault();
      setMessage(validityMessage(control, t) ?? undefined);
      // The browser focuses the first refused field; inside a scrolling dialog it must also be in view.
      if (firstRefused(control) === control) control.scrollIntoView?.({ block: "nearest" });
    },
    [t],
  );
  const recheck = useCallback(
    (control: CheckedControl) => {
      setMessage((shown) => (shown === undefined ? shown : (validityMessage(control, t) ?? undefined)));
    },
    [t],
  );
  return { message, onInvalid, recheck };
}
