import { create } from "zustand";

export interface ActionToastEntry {
  id: string;
  message: string;
  actionLabel: string;
  onAction: () => void;
}

export interface ActionToastState {
  toast: ActionToastEntry | null;
  show(input: Omit<ActionToastEntry, "id">): void;
  dismiss(id?: string): void;
  runAction(): void;
}

let actionToastCounter = 0;

export const actionToastStore = create<ActionToastState>()((set, get) => ({
  toast: null,
  show: ({ message, actionLabel, onAction }) => {
    actionToastCounter += 1;
    set({ toast: { id: `action-toast-${actionToastCounter}`, message, actionLabel, onAction } });
  },
  dismiss: (id) => {
    const current = get().toast;
    if (!current) return;
    if (id === undefined || id === current.id) set({ toast: null });
  },
  runAction: () => {
    const current = get().toast;
    set({ toast: null });
    current?.onAction();
  },
}));
