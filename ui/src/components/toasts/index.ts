export { ToastProvider, useOptionalToast, useToast } from "./ToastProvider";
export { ActionToast } from "./ActionToast";
export { actionToastStore, type ActionToastEntry, type ActionToastState } from "./actionToastStore";
export { showUndoToast, type UndoToastInput } from "./showUndoToast";
export * from "./toastTypes";
