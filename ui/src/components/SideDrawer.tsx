/** The kit's side drawer: a panel sliding in from the right edge over a dimmed page. */
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { joinClassNames } from "./classNames";
import { useFocusTrap, useTopmostEscape } from "./focusTrap";
import { useEnterTransition } from "./useEnterTransition";

export interface SideDrawerProps {
  isOpen: boolean;
  onClose: () => void;
  title: ReactNode;
  subtitle?: ReactNode;
  /** Accessible label of the close button; the translated "Close" when not given. */
  closeLabel?: string;
  children?: ReactNode;
}

/** A little longer than the 200 ms slide. */
export const DRAWER_SETTLE_MS = 250;

/**
 * True once the slide-in has finished. The panel then drops its transform: a software-rendered
 * web view left the first drawer of a run painted at its starting place, at the window's edge,
 * while the slid layer took the clicks; without a transform the panel is painted where it is.
 */
function useSettled(entered: boolean): boolean {
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    if (!entered) {
      setSettled(false);
      return undefined;
    }
    const timer = setTimeout(() => setSettled(true), DRAWER_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [entered]);
  return entered && settled;
}

export function SideDrawer({ isOpen, onClose, title, subtitle, closeLabel, children }: SideDrawerProps) {
  const { t } = useAppTranslation();
  const panelRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(panelRef, isOpen);
  useTopmostEscape(panelRef, isOpen, onClose);
  const entered = useEnterTransition(isOpen);
  const settled = useSettled(entered);

  if (!isOpen) return null;

  return createPortal(
    <div className="fixed inset-0 z-50 flex justify-end">
      <div
        className={joinClassNames(
          "absolute inset-0 bg-black/40 transition-opacity duration-200",
          entered ? "opacity-100" : "opacity-0",
        )}
        aria-hidden="true"
        data-testid="drawer-backdrop"
        onClick={onClose}
      />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className={joinClassNames(
          "relative flex h-full w-full max-w-drawer flex-col border-l border-border bg-surface text-text shadow-lg outline-none",
          settled ? undefined : joinClassNames("transition-transform duration-200", entered ? "translate-x-0" : "translate-x-full"),
        )}
      >
        <div className="flex items-start justify-between gap-4 border-b border-border px-5 py-4">
          <div className="min-w-0">
            <h2 id={titleId} className="truncate text-lg font-semibold">
              {title}
            </h2>
            {subtitle && <p className="text-sm text-text-secondary">{subtitle}</p>}
          </div>
          <button
            type="button"
            onClick={onClose}
            aria-label={closeLabel ?? t("common.close")}
            className="rounded-md p-1 text-text-muted transition-colors hover:bg-surface-hover hover:text-text focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
          >
            <X className="h-5 w-5" aria-hidden="true" />
          </button>
        </div>
        <div className="flex-1 overflow-y-auto p-5">{children}</div>
      </div>
    </div>,
    document.body,
  );
}
