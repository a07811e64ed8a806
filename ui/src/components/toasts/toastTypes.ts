export type ToastVariant = "success" | "error" | "warning" | "info";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastActionOptions extends ToastAction {
  variant?: ToastVariant;
  durationMs?: number;
}

export interface ToastEntry {
  id: string;
  message: string;
  variant: ToastVariant;
  action?: ToastAction;
  durationMs?: number;
}

export interface ToastApi {
  success(message: string): void;
  error(message: string): void;
  warning(message: string): void;
  info(message: string): void;
  action(message: string, options: ToastActionOptions): void;
}

export const DEFAULT_TOAST_DURATION_MS = 4000;
export const MAX_TOASTS = 5;
export const TOAST_EXIT_MS = 200;
export const ACTION_TOAST_DURATION_MS = 8000;
