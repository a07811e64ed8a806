/** Runs a dialog's asynchronous action once at a time, and lets it finish quietly after the dialog is gone. */
import { useCallback, useEffect, useRef, useState } from "react";

export interface GuardedSubmit {
  submitting: boolean;
  /**
   * Starts the action unless one is running. `onError` hears a failure and `onDone` a success, but only
   * while the dialog is still mounted: an action outliving its dialog must not close or mark the next one.
   */
  submit(action: () => Promise<unknown>, onDone?: () => void): void;
}

export function useGuardedSubmit(onError: (failure: unknown) => void): GuardedSubmit {
  const [submitting, setSubmitting] = useState(false);
  const running = useRef(false);
  const mounted = useRef(true);
  const errorHandler = useRef(onError);
  errorHandler.current = onError;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const submit = useCallback((action: () => Promise<unknown>, onDone?: () => void) => {
    if (running.current) return;
    running.current = true;
    setSubmitting(true);
    action()
      .then(
        () => {
          if (mounted.current) onDone?.();
        },
        (failure: unknown) => {
          if (mounted.current) errorHandler.current(failure);
        },
      )
      .finally(() => {
        running.current = false;
        if (mounted.current) setSubmitting(false);
      });
  }, []);

  return { submitting, submit };
}
