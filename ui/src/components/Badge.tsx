import type { ReactNode } from "react";
import { joinClassNames } from "./classNames";

export type BadgeVariant = "success" | "warning" | "danger" | "neutral";

export interface BadgeProps {
  variant?: BadgeVariant;
  children?: ReactNode;
  className?: string;
}

const VARIANT_CLASSES: Record<BadgeVariant, string> = {
  success: "bg-success-subtle text-success-on-subtle",
  warning: "bg-warning/10 text-warning",
  danger: "bg-danger/10 text-danger-fg",
  neutral: "bg-secondary/10 text-secondary",
};

export function Badge({ variant = "neutral", children, className }: BadgeProps) {
  return (
    <span
      data-variant={variant}
      className={joinClassNames(
        "inline-flex items-center whitespace-nowrap rounded-[var(--radius-badge,9999px)] px-2.5 py-0.5 text-xs font-medium",
        VARIANT_CLASSES[variant],
        className,
      )}
    >
      {children}
    </span>
  );
}
