import type { Ref, TextareaHTMLAttributes } from "react";
import { joinClassNames } from "./classNames";
import { errorAttributes, fieldControlClasses, FieldShell } from "./Field";
import { useFieldId } from "./fieldId";

export interface TextareaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "className"> {
  label?: string;
  error?: string;
  className?: string;
  ref?: Ref<HTMLTextAreaElement>;
}

export function Textarea({ label, error, id, className, rows = 3, ref, ...rest }: TextareaProps) {
  const fieldId = useFieldId(id, label);
  return (
    <FieldShell fieldId={fieldId} label={label} error={error} className={className}>
      <textarea
        ref={ref}
        id={fieldId}
        rows={rows}
        {...errorAttributes(fieldId, error)}
        className={joinClassNames(fieldControlClasses(error), "resize-y px-3 py-2")}
        {...rest}
      />
    </FieldShell>
  );
}
