import { useState, type ReactNode } from "react";
import { useAuthStore } from "../session/authStore";
import { Button } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { useCheckedSignOut } from "./useCheckedSignOut";

export interface ProfileLoadFailedScreenProps {
  userId: string;
  countLocalRows?: () => Promise<number | null>;
}

export function ProfileLoadFailedScreen({ userId, countLocalRows }: ProfileLoadFailedScreenProps) {
  const { t } = useAppTranslation();
  const loadProfile = useAuthStore((s) => s.loadProfile);
  const signOut = useAuthStore((s) => s.signOut);
  const [retrying, setRetrying] = useState(false);
  const [signingOut, setSigningOut] = useState(false);

  async function retry() {
    setRetrying(true);
    try {
      await loadProfile(userId);
    } catch (error) {
      console.error("[gym-desktop] retry loadProfile failed:", error);
    } finally {
      setRetrying(false);
    }
  }

  async function leave() {
    setSigningOut(true);
    try {
      await signOut();
    } catch (error) {
      console.error("[gym-desktop] sign-out failed:", error);
    } finally {
      setSigningOut(false);
    }
  }

  // Signing out wipes this device, and changes made before the restart may still be waiting here.
  const checkedSignOut = useCheckedSignOut(() => void leave(), countLocalRows);

  return (
    <CenteredCard message={t("errors.profile_load_failed.message")}>
      <Button variant="outline" loading={retrying} disabled={signingOut} onClick={() => void retry()}>
        {t("errors.profile_load_failed.retry")}
      </Button>
      <Button loading={signingOut} disabled={retrying} onClick={() => void checkedSignOut.request()}>
        {t("errors.profile_load_failed.sign_out")}
      </Button>
      {checkedSignOut.confirmation}
    </CenteredCard>
  );
}

export function CenteredCard({ message, children }: { message: string; children: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-surface p-6">
      <div className="w-full max-w-md rounded-lg border border-border bg-surface-hover p-6 text-center">
        <p className="mb-4 text-text">{message}</p>
        <div className="flex justify-center gap-3">{children}</div>
      </div>
    </div>
  );
}
