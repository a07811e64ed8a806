import { useState } from "react";
import { useAuthStore } from "../session/authStore";
import { useGymStore } from "../session/gym/gymStore";
import { Button } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { CenteredCard } from "./ProfileLoadFailedScreen";
import { useCheckedSignOut } from "../session/signOut/useCheckedSignOut";

/**
 * The gym context could not be read (offline with an empty mirror, a backend error): the user
 * may well have a gym, so this offers a retry rather than the create-gym screen.
 */
export function GymContextFailedScreen() {
  const { t } = useAppTranslation();
  const profileId = useAuthStore((s) => s.profile?.id);
  const signOut = useAuthStore((s) => s.signOut);
  const loadMyGym = useGymStore((s) => s.loadMyGym);
  const [busy, setBusy] = useState<"retry" | "signOut" | null>(null);

  async function run(kind: "retry" | "signOut", work: () => Promise<void>) {
    setBusy(kind);
    try {
      await work();
    } catch (error) {
      console.error(`[gym-desktop] ${kind === "retry" ? "retry loadMyGym" : "sign-out"} failed:`, error);
    } finally {
      setBusy(null);
    }
  }

  // Without a gym the engine may not have run, yet changes from before may still wait on this device.
  const checkedSignOut = useCheckedSignOut(() => void run("signOut", signOut));

  return (
    <CenteredCard message={t("gym.loadFailed")}>
      <Button
        variant="outline"
        loading={busy === "retry"}
        disabled={busy !== null || !profileId}
        onClick={() => profileId && void run("retry", () => loadMyGym(profileId))}
      >
        {t("gym.loadFailedRetry")}
      </Button>
      <Button loading={busy === "signOut"} disabled={busy !== null} onClick={() => void checkedSignOut.request()}>
        {t("auth.logout")}
      </Button>
      {checkedSignOut.confirmation}
    </CenteredCard>
  );
}
