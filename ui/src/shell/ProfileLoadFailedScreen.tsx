/** The screen shown when the profile cannot be loaded at start: it says what waits here, retries by itself, and signs out only after counting. */
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useAuthStore } from "../session/authStore";
import { Button } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { countUnsentForLogout, type Count } from "../session/signOut/unsentChanges";
import { useCheckedSignOut } from "../session/signOut/useCheckedSignOut";

export const PROFILE_RETRY_EVERY_MS = 20_000;

export interface ProfileLoadFailedScreenProps {
  userId: string;
  countLocalRows?: Count;
  countQueuedCalls?: Count;
  /** The network may be up while the server is down, so the screen also tries again on a timer. */
  retryEveryMs?: number;
}

export function ProfileLoadFailedScreen({
  userId,
  countLocalRows,
  countQueuedCalls,
  retryEveryMs = PROFILE_RETRY_EVERY_MS,
}: ProfileLoadFailedScreenProps) {
  const { t } = useAppTranslation();
  const loadProfile = useAuthStore((s) => s.loadProfile);
  const signOut = useAuthStore((s) => s.signOut);
  const [retrying, setRetrying] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [waiting, setWaiting] = useState<number | null>(null);
  const busy = useRef(false);

  async function retry() {
    if (busy.current) return;
    busy.current = true;
    setRetrying(true);
    try {
      await loadProfile(userId);
    } catch (error) {
      console.error("[gym-desktop] retry loadProfile failed:", error);
    } finally {
      busy.current = false;
      setRetrying(false);
      recount();
    }
  }

  async function leave() {
    busy.current = true;
    setSigningOut(true);
    try {
      await signOut();
    } catch (error) {
      console.error("[gym-desktop] sign-out failed:", error);
    } finally {
      busy.current = false;
      setSigningOut(false);
    }
  }

  // Signing out wipes this device, and changes made before the restart may still be waiting here.
  const checkedSignOut = useCheckedSignOut(() => void leave(), { countLocalRows, countQueuedCalls });

  // Counted again after every retry, so a count the database could not give at first still shows.
  const live = useRef(true);
  const recount = useCallback(() => {
    void countUnsentForLogout({ failures: [], countUnsyncedLocalRows: countLocalRows, countQueuedCalls })
      .catch(() => null)
      .then((count) => live.current && count !== null && setWaiting(count));
  }, [countLocalRows, countQueuedCalls]);
  useEffect(() => {
    live.current = true;
    recount();
    return () => {
      live.current = false;
    };
  }, [recount]);

  const retryRef = useRef(retry);
  retryRef.current = retry;
  useEffect(() => {
    const again = () => void retryRef.current();
    window.addEventListener("online", again);
    const timer = setInterval(again, retryEveryMs);
    return () => {
      window.removeEventListener("online", again);
      clearInterval(timer);
    };
  }, [retryEveryMs]);

  return (
    <CenteredCard
      message={t("errors.profile_load_failed.message")}
      note={waiting !== null && waiting > 0 ? t("errors.profile_load_failed.waiting", { count: waiting }) : undefined}
    >
      <Button loading={retrying} disabled={signingOut} onClick={() => void retry()}>
        {t("errors.profile_load_failed.retry")}
      </Button>
      <Button variant="outline" loading={signingOut} disabled={retrying} onClick={() => void checkedSignOut.request()}>
        {t("errors.profile_load_failed.sign_out")}
      </Button>
      {checkedSignOut.confirmation}
    </CenteredCard>
  );
}

export function CenteredCard({ message, note, children }: { message: string; note?: string; children: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-surface p-6">
      <div className="w-full max-w-md rounded-lg border border-border bg-surface-hover p-6 text-center">
        <p className="mb-4 text-text">{message}</p>
        {note && <p className="mb-4 text-sm text-text-secondary">{note}</p>}
        <div className="flex justify-center gap-3">{children}</div>
      </div>
    </div>
  );
}
