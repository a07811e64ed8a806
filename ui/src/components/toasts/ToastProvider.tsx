import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { joinClassNames } from "../classNames";
import { TOAST_REGION_CLASSES, TOAST_VARIANT_CLASSES, TOAST_VARIANT_ICONS } from "./toastStyles";
import {
  DEFAULT_TOAST_DURATION_MS,
  MAX_TOASTS,
  TOAST_EXIT_MS,
  type ToastApi,
  type ToastEntry,
  type ToastVariant,
} from "./toastTypes";

const ToastContext = createContext<ToastApi | null>(null);

let toastCounter = 0;
function nextToastId(): string {
  toastCounter += 1;
  return `toast-${toastCounter}`;
}

/** The toast API, or null outside a ToastProvider (for hooks that only add to a screen). */
export function useOptionalToast(): ToastApi | null {
  return useContext(ToastContext);
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used within a ToastProvider");
  return api;
}

function ToastItem({ toast, onRemove }: { toast: ToastEntry; onRemove: (id: string) => void }) {
  const { t } = useAppTranslation();
  const [visible, setVisible] = useState(false);
  const [actionUsed, setActionUsed] = useState(false);
  const closing = useRef(false);
  const actionTaken = useRef(false);
  const dismissTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const removeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const close = useCallback(() => {
    if (closing.current) return;
    closing.current = true;
    clearTimeout(dismissTimer.current);
    setVisible(false);
    removeTimer.current = setTimeout(() => onRemove(toast.id), TOAST_EXIT_MS);
  }, [onRemove, toast.id]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setVisible(true));
    dismissTimer.current = setTimeout(close, toast.durationMs ?? DEFAULT_TOAST_DURATION_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(dismissTimer.current);
      clearTimeout(removeTimer.current);
    };
  }, [close, toast.durationMs]);

  const runAction = () => {
    if (actionTaken.current || !toast.action) return;
    actionTaken.current = true;
    setActionUsed(true);
    try {
      toast.action.onClick();
    } finally {
      close();
    }
  };

  const Icon = TOAST_VARIANT_ICONS[toast.variant];
  return (
    <div
      role="status"
      data-toast-id={toast.id}
      data-variant={toast.variant}
      className={joinClassNames(
        "pointer-events-auto w-full max-w-toast overflow-hidden rounded-lg bg-surface shadow-lg transition-all duration-200",
        visible ? "translate-x-0 opacity-100" : "translate-x-full opacity-0",
      )}
    >
      <div className={joinClassNames("flex items-center gap-3 rounded-lg border px-4 py-3", TOAST_VARIANT_CLASSES[toast.variant])}>
        <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
        <p className="text-sm font-medium">{toast.message}</p>
        {toast.action && (
          <button
            type="button"
            disabled={actionUsed}
            onClick={runAction}
            className="ml-auto shrink-0 text-sm font-medium underline disabled:cursor-not-allowed disabled:opacity-50"
          >
            {toast.action.label}
          </button>
        )}
        <button
          type="button"
          onClick={close}
          aria-label={t("common.close")}
          className={joinClassNames("shrink-0 opacity-70 transition-opacity hover:opacity-100", !toast.action && "ml-auto")}
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<ToastEntry[]>([]);

  const add = useCallback((entry: Omit<ToastEntry, "id">) => {
    const toast: ToastEntry = { ...entry, id: nextToastId() };
    setToasts((current) => [...current.slice(-(MAX_TOASTS - 1)), toast]);
  }, []);

  const remove = useCallback((id: string) => {
    setToasts((current) => current.filter((toast) => toast.id !== id));
  }, []);

  const api = useMemo<ToastApi>(() => {
    const simple = (variant: ToastVariant) => (message: string) => add({ message, variant });
    return {
      success: simple("success"),
      error: simple("error"),
      warning: simple("warning"),
      info: simple("info"),
      action: (message, { label, onClick, variant = "info", durationMs }) =>
        add({ message, variant, action: { label, onClick }, durationMs: durationMs ?? DEFAULT_TOAST_DURATION_MS }),
    };
  }, [add]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div aria-live="polite" className={TOAST_REGION_CLASSES}>
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onRemove={remove} />
        ))}
      </div>
    </ToastContext.Provider>
  );
}
