import { UNDO_TOAST_MS, type UndoHandle } from "../../sync/push/undoWindow";
import type { ToastApi } from "./toastTypes";

export interface UndoToastInput {
  toast: ToastApi;
  message: string;
  undoLabel: string;
  expiredMessage: string;
  handle: UndoHandle;
  now?: () => number;
}

/** Offers undo for exactly as long as the delete can still be undone. */
export function showUndoToast({ toast, message, undoLabel, expiredMessage, handle, now = Date.now }: UndoToastInput): void {
  const remaining = UNDO_TOAST_MS - (now() - handle.deletedAtMs);
  if (remaining <= 0) {
    toast.info(message);
    return;
  }
  let used = false;
  toast.action(message, {
    label: undoLabel,
    variant: "info",
    durationMs: remaining,
    onClick: () => {
      if (used) return;
      used = true;
      handle.undo().then(
        (restored) => {
          if (!restored) toast.error(expiredMessage);
        },
        () => toast.error(expiredMessage),
      );
    },
  });
}
