import type { ButtonHTMLAttributes, ReactNode, Ref } from "react";
import { joinClassNames } from "./classNames";

export type ButtonVariant = "primary" | "secondary" | "outline" | "danger" | "dangerGhost" | "ghost";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  icon?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
}

const VARIANT_CLASSES: Record<ButtonVariant, string> = {
  primary: "bg-primary text-on-primary hover:bg-primary-hover focus:ring-primary/50",
  // A tint under the theme's own text: a solid fill in the secondary grey read as greyed out on the dark theme.
  secondary: "bg-secondary/15 text-text hover:bg-secondary/25 focus:ring-secondary/50",
  outline: "border border-border bg-transparent text-text hover:bg-surface-hover focus:ring-primary/50",
  danger: "bg-danger text-on-danger hover:opacity-90 focus:ring-danger/50",
  dangerGhost: "bg-transparent text-danger-fg hover:bg-danger/10 focus:ring-danger/50",
  ghost: "bg-transparent text-text hover:bg-surface-hover focus:ring-primary/50",
};

const SIZE_CLASSES: Record<ButtonSize, string> = {
  sm: "px-3 py-1.5 text-sm gap-1.5",
  md: "px-4 py-2 text-sm gap-2",
  lg: "px-6 py-3 text-base gap-2.5",
};

export function ButtonSpinner() {
  return (
    <svg className="h-4 w-4 animate-spin" viewBox="0 0 24 24" fill="none" aria-hidden="true" data-testid="button-spinner">
      <circle cx="12" cy="12" r="10" stroke="currentColor" strokeWidth="4" className="opacity-25" />
      <path d="M22 12a10 10 0 0 0-10-10" stroke="currentColor" strokeWidth="4" strokeLinecap="round" className="opacity-75" />
    </svg>
  );
}

export function Button({
  variant = "primary",
  size = "md",
  loading = false,
  disabled = false,
  icon,
  type = "button",
  className,
  children,
  ref,
  ...rest
}: ButtonProps) {
  const inactive = disabled || loading;
  return (
    <button
      ref={ref}
      type={type}
      disabled={inactive}
      aria-busy={loading || undefined}
      className={joinClassNames(
        "inline-flex items-center justify-center rounded-[var(--radius-button,0.5rem)] font-[number:var(--font-weight-button,500)] transition-colors",
        "focus:outline-none focus:ring-2 focus:ring-offset-1 focus:ring-offset-surface",
        "disabled:cursor-not-allowed disabled:opacity-50",
        VARIANT_CLASSES[variant],
        SIZE_CLASSES[size],
        className,
      )}
      {...rest}
    >
      {loading ? <ButtonSpinner /> : icon}
      {children}
    </button>
  );
}
