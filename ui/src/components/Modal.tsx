/** The kit's dialog: title, body and actions; a body taller than the window scrolls while title and actions stay. */
import { useEffect, useId, useRef, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { joinClassNames } from "./classNames";
import { useFocusTrap, useTopmostEscape } from "./focusTrap";
import { lockPageScroll } from "./scrollLock";
import { useEnterTransition } from "./useEnterTransition";

export type ModalSize = "sm" | "md" | "lg";

const SIZE_CLASSES: Record<ModalSize, string> = {
  sm: "max-w-dialog-sm",
  md: "max-w-dialog-md",
  lg: "max-w-dialog-lg",
};

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: ModalSize;
}

/** An error line that appears in a scrolled body is brought into view, so the user sees why nothing happened. */
function useAlertsScrolledIntoView(bodyRef: RefObject<HTMLDivElement | null>, isOpen: boolean): void {
  useEffect(() => {
    const body = bodyRef.current;
    if (!isOpen || !body || typeof MutationObserver === "undefined") return undefined;
    const observer = new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        for (const node of Array.from(mutation.addedNodes)) {
          if (!(node instanceof Element)) continue;
          const alert = node.matches('[role="alert"]') ? node : node.querySelector('[role="alert"]');
          if (alert) {
            alert.scrollIntoView?.({ block: "nearest" });
            return;
          }
        }
      }
    });
    observer.observe(body, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [bodyRef, isOpen]);
}

export function Modal({ isOpen, onClose, title, children, footer, size = "md" }: ModalProps) {
  const { t } = useAppTranslation();
  const panelRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(panelRef, isOpen);
  useTopmostEscape(panelRef, isOpen, onClose);
  useEffect(() => (isOpen ? lockPageScroll() : undefined), [isOpen]);
  const entered = useEnterTransition(isOpen);
  useAlertsScrolledIntoView(bodyRef, isOpen);

  if (!isOpen) return null;
  const hasTitle = title !== undefined && title !== null && title !== false && title !== "";

  return createPortal(
    <div
      className={joinClassNames(
        "fixed inset-0 z-50 flex items-center justify-center p-4 transition-opacity duration-200",
        entered ? "opacity-100" : "opacity-0",
      )}
    >
      <div className="absolute inset-0 bg-black/50" aria-hidden="true" data-testid="modal-backdrop" onClick={onClose} />
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={hasTitle ? titleId : undefined}
        tabIndex={-1}
        className={joinClassNames(
          "relative flex max-h-full w-full flex-col rounded-xl bg-surface text-text shadow-lg outline-none transition-transform duration-200",
          entered ? "scale-100" : "scale-95",
          SIZE_CLASSES[size],
        )}
      >
        {hasTitle && (
          <div className="flex shrink-0 items-center justify-between gap-4 border-b border-border px-6 py-4">
            <h2 id={titleId} className="text-lg font-semibold">
              {title}
            </h2>
            <button
              type="button"
              onClick={onClose}
              aria-label={t("common.close")}
              className="rounded-md p-1 text-text-muted transition-colors hover:bg-surface-hover hover:text-text focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
            >
              <X className="h-5 w-5" aria-hidden="true" />
            </button>
          </div>
        )}
        <div ref={bodyRef} data-testid="modal-body" className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
          {children}
        </div>
        {footer !== undefined && footer !== null && footer !== false && (
          <div className="flex shrink-0 justify-end gap-3 border-t border-border px-6 py-4">{footer}</div>
        )}
      </div>
    </div>,
    document.body,
  );
}
