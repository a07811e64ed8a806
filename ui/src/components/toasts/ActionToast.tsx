import { useEffect } from "react";
import { CircleCheck, X } from "lucide-react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { actionToastStore } from "./actionToastStore";
import { TOAST_REGION_CLASSES } from "./toastStyles";
import { ACTION_TOAST_DURATION_MS } from "./toastTypes";

/** The root-level toast that outlives the dialog or screen that raised it. */
export function ActionToast() {
  const { t } = useAppTranslation();
  const toast = actionToastStore((state) => state.toast);
  const id = toast?.id;

  useEffect(() => {
    if (!id) return;
    const timer = setTimeout(() => actionToastStore.getState().dismiss(id), ACTION_TOAST_DURATION_MS);
    return () => clearTimeout(timer);
  }, [id]);

  return (
    <div aria-live="polite" className={TOAST_REGION_CLASSES}>
      {toast && (
        <div
          role="status"
          className="pointer-events-auto w-full max-w-toast overflow-hidden rounded-lg bg-surface shadow-lg"
        >
          <div className="flex items-center gap-3 rounded-lg border border-success/30 bg-success-subtle px-4 py-3 text-success-on-subtle">
            <CircleCheck className="h-5 w-5 shrink-0" aria-hidden="true" />
            <p className="text-sm font-medium">{toast.message}</p>
            <button
              type="button"
              onClick={() => actionToastStore.getState().runAction()}
              className="ml-auto shrink-0 text-sm font-medium underline"
            >
              {toast.actionLabel}
            </button>
            <button
              type="button"
              onClick={() => actionToastStore.getState().dismiss(toast.id)}
              aria-label={t("common.dismiss")}
              className="shrink-0 opacity-70 transition-opacity hover:opacity-100"
            >
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
