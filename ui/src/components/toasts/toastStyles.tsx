import { CircleCheck, CircleX, Info, TriangleAlert, type LucideIcon } from "lucide-react";
import type { ToastVariant } from "./toastTypes";

export const TOAST_VARIANT_CLASSES: Record<ToastVariant, string> = {
  success: "border-success/30 bg-success-subtle text-success-on-subtle",
  error: "border-danger/30 bg-danger/10 text-danger-fg",
  warning: "border-warning/30 bg-warning/10 text-warning",
  info: "border-primary/30 bg-primary/10 text-[color:var(--color-accent-on-subtle,var(--color-primary))]",
};

export const TOAST_VARIANT_ICONS: Record<ToastVariant, LucideIcon> = {
  success: CircleCheck,
  error: CircleX,
  warning: TriangleAlert,
  info: Info,
};

/** Bottom-right corner, above dialogs and drawers. */
export const TOAST_REGION_CLASSES = "pointer-events-none fixed right-4 bottom-4 z-[60] flex flex-col items-end gap-2";
