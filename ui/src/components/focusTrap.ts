import { useEffect, useRef, type RefObject } from "react";

// Page-wide state shared by every dialog and drawer.
const openPanels: HTMLElement[] = [];
const focusHistory: HTMLElement[] = [];
const FOCUS_HISTORY_SIZE = 5;
let historyUsers = 0;

function recordFocus(event: FocusEvent): void {
  const target = event.target;
  if (!(target instanceof HTMLElement) || target === document.body) return;
  if (focusHistory[focusHistory.length - 1] === target) return;
  focusHistory.push(target);
  if (focusHistory.length > FOCUS_HISTORY_SIZE) focusHistory.shift();
}

/** Starts recording focus while at least one trap user is mounted; the returned function stops it. */
function retainFocusHistory(): () => void {
  if (historyUsers === 0) document.addEventListener("focusin", recordFocus, true);
  historyUsers += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    historyUsers -= 1;
    if (historyUsers === 0) {
      document.removeEventListener("focusin", recordFocus, true);
      focusHistory.length = 0;
    }
  };
}

const FOCUSABLE_SELECTOR = [
  "a[href]",
  "button:not([disabled])",
  'input:not([type="hidden"]):not([disabled])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
].join(",");

function hasBox(element: Element): boolean {
  return element.getClientRects().length > 0;
}

export function getFocusableElements(panel: HTMLElement): HTMLElement[] {
  const checkBoxes = hasBox(panel);
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter((element) => {
    if (element.getAttribute("tabindex") === "-1") return false;
    if (element.closest('[hidden],[aria-hidden="true"]')) return false;
    return !checkBoxes || hasBox(element);
  });
}

function isValidRestoreTarget(element: Element | null, panel: HTMLElement): element is HTMLElement {
  return (
    element instanceof HTMLElement && element !== document.body && element.isConnected && !panel.contains(element)
  );
}

function newestValidHistoryEntry(panel: HTMLElement): HTMLElement | null {
  for (let i = focusHistory.length - 1; i >= 0; i -= 1) {
    if (isValidRestoreTarget(focusHistory[i], panel)) return focusHistory[i];
  }
  return null;
}

/** The panel is open, in the document, and no other open panel still in the document comes after it. */
export function isTopmostDialog(panel: HTMLElement | null): boolean {
  if (!panel || !panel.isConnected) return false;
  return openPanels.every(
    (other) =>
      other === panel || !other.isConnected || (other.compareDocumentPosition(panel) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
  );
}

function trapTab(panel: HTMLElement, event: KeyboardEvent): void {
  if (event.key !== "Tab" || event.defaultPrevented) return;
  if (!isTopmostDialog(panel)) return;
  const items = getFocusableElements(panel);
  if (items.length === 0) {
    event.preventDefault();
    panel.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const current = document.activeElement;
  if (!panel.contains(current)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
    return;
  }
  const index = items.indexOf(current as HTMLElement);
  if (event.shiftKey && index <= 0) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (index === -1 || index === items.length - 1)) {
    event.preventDefault();
    first.focus();
  }
}

/** Keeps the keyboard inside the panel while open and gives focus back where it was on close. */
export function useFocusTrap(panelRef: RefObject<HTMLElement | null>, isOpen: boolean): void {
  useEffect(() => retainFocusHistory(), []);

  useEffect(() => {
    if (!isOpen) return;
    const panel = panelRef.current;
    if (!panel) return;
    const active = document.activeElement;
    const restoreTarget = isValidRestoreTarget(active, panel) ? active : newestValidHistoryEntry(panel);
    openPanels.push(panel);
    if (!panel.contains(document.activeElement)) {
      const [first] = getFocusableElements(panel);
      (first ?? panel).focus();
    }
    const onKeyDown = (event: KeyboardEvent) => trapTab(panel, event);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      const index = openPanels.indexOf(panel);
      if (index >= 0) openPanels.splice(index, 1);
      const target = restoreTarget && restoreTarget.isConnected ? restoreTarget : newestValidHistoryEntry(panel);
      target?.focus();
    };
  }, [isOpen, panelRef]);
}

/** Escape closes only the top-most open panel, once per key press. */
export function useTopmostEscape(panelRef: RefObject<HTMLElement | null>, isOpen: boolean, onClose: () => void): void {
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });
  useEffect(() => {
    if (!isOpen) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (!isTopmostDialog(panelRef.current)) return;
      event.preventDefault();
      onCloseRef.current();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [isOpen, panelRef]);
}
