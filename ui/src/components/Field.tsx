import type { ReactNode } from "react";
import { joinClassNames } from "./classNames";

export function fieldControlClasses(error: string | undefined): string {
  return joinClassNames(
    "w-full rounded-[var(--radius-input,0.5rem)] border bg-surface text-sm text-text placeholder:text-text-muted transition-colors",
    "focus:outline-none focus:ring-2 disabled:cursor-not-allowed disabled:opacity-50",
    error ? "border-danger focus:border-danger focus:ring-danger/50" : "border-border focus:border-primary focus:ring-primary/50",
  );
}

export function errorIdFor(fieldId: string): string {
  return `${fieldId}-error`;
}

/** aria attributes that mark a field invalid and link it to its error line. */
export function errorAttributes(fieldId: string, error: string | undefined) {
  return error ? { "aria-invalid": true as const, "aria-describedby": errorIdFor(fieldId) } : {};
}

export interface FieldShellProps {
  fieldId: string;
  label?: string;
  error?: string;
  className?: string;
  children: ReactNode;
}

export function FieldShell({ fieldId, label, error, className, children }: FieldShellProps) {
  return (
    <div className={joinClassNames("flex flex-col gap-1.5", className)}>
      {label && (
        <label htmlFor={fieldId} className="text-sm font-medium text-text">
          {label}
        </label>
      )}
      {children}
      {error && (
        <p id={errorIdFor(fieldId)} role="alert" className="text-xs text-danger-fg">
          {error}
        </p>
      )}
    </div>
  );
}
