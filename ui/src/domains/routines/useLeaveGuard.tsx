/** Asks before unsaved changes are left behind: own buttons, in-app links, the history back step and a page unload. */
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { ConfirmModal } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface LeaveGuard {
  /** Runs `leave` at once when nothing is unsaved, else after the user agrees to discard. */
  requestLeave(leave: () => void): void;
  /** Stops guarding (after a save), so the following navigation is not questioned. */
  release(): void;
  /** Goes to an in-app path, replacing the guard's copy of this entry when there is one. */
  go(path: string): void;
  dialog: ReactNode;
}

function internalPath(anchor: HTMLAnchorElement): string | null {
  if (anchor.target && anchor.target !== "_self") return null;
  if (anchor.hasAttribute("download")) return null;
  const url = new URL(anchor.href, window.location.href);
  if (url.origin !== window.location.origin) return null;
  return `${url.pathname}${url.search}${url.hash}`;
}

export function useLeaveGuard(dirty: boolean): LeaveGuard {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const [pending, setPending] = useState<(() => void) | null>(null);
  const released = useRef(false);
  const guarding = dirty && !released.current;
  const guardingRef = useRef(guarding);
  guardingRef.current = guarding;
  // A copy of the current history entry, so a step back lands on this screen and can be questioned.
  const sentinel = useRef(false);

  const requestLeave = useCallback((leave: () => void) => {
    if (!guardingRef.current) leave();
    else setPending(() => leave);
  }, []);

  const go = useCallback(
    (path: string) => {
      const replace = sentinel.current;
      sentinel.current = false;
      navigate(path, { replace });
    },
    [navigate],
  );

  const release = useCallback(() => {
    released.current = true;
    guardingRef.current = false;
  }, []);

  useEffect(() => {
    if (!guarding) return;
    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      const anchor = (event.target as Element | null)?.closest?.("a[href]");
      if (!(anchor instanceof HTMLAnchorElement)) return;
      const path = internalPath(anchor);
      if (path === null || path === `${window.location.pathname}${window.location.search}${window.location.hash}`) return;
      event.preventDefault();
      event.stopPropagation();
      setPending(() => () => go(path));
    };
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    if (!sentinel.current) {
      window.history.pushState(window.history.state, "", window.location.href);
      sentinel.current = true;
    }
    const onPopState = () => {
      if (!guardingRef.current || !sentinel.current) return;
      // The step back consumed the copy; keep the screen and ask.
      sentinel.current = false;
      setPending(() => () => window.history.back());
    };
    document.addEventListener("click", onClick, true);
    window.addEventListener("beforeunload", onBeforeUnload);
    window.addEventListener("popstate", onPopState);
    return () => {
      document.removeEventListener("click", onClick, true);
      window.removeEventListener("beforeunload", onBeforeUnload);
      window.removeEventListener("popstate", onPopState);
    };
  }, [guarding, go]);

  const stay = () => {
    setPending(null);
    if (guardingRef.current && !sentinel.current) {
      window.history.pushState(window.history.state, "", window.location.href);
      sentinel.current = true;
    }
  };

  const discard = () => {
    const leave = pending;
    setPending(null);
    release();
    leave?.();
  };

  return {
    requestLeave,
    release,
    go,
    dialog: (
      <ConfirmModal
        isOpen={pending !== null}
        title={t("routines.leave.title")}
        message={t("routines.leave.message")}
        confirmLabel={t("routines.leave.confirm")}
        onConfirm={discard}
        onClose={stay}
      />
    ),
  };
}
