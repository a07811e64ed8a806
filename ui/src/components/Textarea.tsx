import type { Ref, TextareaHTMLAttributes } from "react";
import { joinClassNames } from "./classNames";
import { errorAttributes, fieldControlClasses, FieldShell } from "./Field";
import { useFieldId } from "./fieldId";
import { useNativeValidation } from "./nativeValidity";

export interface TextareaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "className"> {
  label?: string;
  error?: string;
  className?: string;
  ref?: Ref<HTMLTextAreaElement>;
}

export function Textarea({ label, error, id, className, rows = 3, ref, onInvalid, onChange, ...rest }: TextareaProps) {
  const fieldId = useFieldId(id, label);
  const native = useNativeValidation();
  const shownError = error ?? native.message;
  return (
    <FieldShell fieldId={fieldId} label={label} error={shownError} className={className}>
      <textarea
        ref={ref}
        id={fieldId}
        rows={rows}
        {...errorAttributes(fieldId, shownError)}
        className={joinClassNames(fieldControlClasses(shownError), "resize-y px-3 py-2")}
        onInvalid={(event) => {
          native.onInvalid(event);
          onInvalid?.(event);
        }}
        onChange={(event) => {
          native.recheck(event.target);
          onChange?.(event);
        }}
        {...rest}
      />
    </FieldShell>
  );
}
