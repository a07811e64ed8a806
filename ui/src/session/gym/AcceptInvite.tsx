import { useState } from "react";
import { useAuthStore } from "../authStore";
import { useCheckedSignOut } from "../signOut/useCheckedSignOut";
import { gymStore, useGymStore } from "./gymStore";
import { ROLE_TEXTS_EN, type Role } from "../../lib/rolePolicy";
import { Button } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useIsOnline } from "../../components/useIsOnline";
import { acceptInviteErrorKey } from "./acceptInviteErrorKey";

export default function AcceptInvite() {
  const { t } = useAppTranslation();
  const online = useIsOnline();
  const profileId = useAuthStore((s) => s.profile?.id);
  const signOut = useAuthStore((s) => s.signOut);
  // Changes made before this screen may still wait on this device, and sign-out wipes it.
  const checkedSignOut = useCheckedSignOut(() => {
    signOut().catch((error: unknown) => console.error("[gym-desktop] sign-out failed:", error));
  });
  const invite = useGymStore((s) => s.pendingInvite);
  const [busy, setBusy] = useState(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);

  const roleKey = invite ? (`roles.${invite.role}` as const) : null;
  const roleName = roleKey ? t(roleKey, { defaultValue: ROLE_TEXTS_EN[roleKey as `roles.${Role}`] }) : "";

  async function accept() {
    if (!profileId) return;
    setErrorKey(null);
    setBusy(true);
    try {
      await gymStore.getState().acceptPendingInvite(profileId);
    } catch (error) {
      setBusy(false);
      setErrorKey(acceptInviteErrorKey(error));
    }
  }

  return (
    <main className="flex min-h-screen items-center justify-center bg-background px-4 py-10">
      <div className="w-full max-w-md rounded-2xl border border-border bg-surface p-8 text-center shadow-sm">
        <img src="/icon.svg" alt="" width={64} height={64} className="mx-auto mb-4" />
        <h1 className="mb-2 text-2xl font-semibold text-text">{t("gym.inviteTitle")}</h1>
        <p className="mb-6 text-sm text-text-secondary">{t("gym.inviteBody", { role: roleName })}</p>
        {errorKey && (
          <div role="alert" className="mb-4 rounded-md border border-danger/40 bg-danger/10 px-3 py-2 text-sm text-danger-fg">
            {t(errorKey)}
          </div>
        )}
        {!online && <p className="mb-4 text-sm text-text-secondary">{t("gym.inviteOffline")}</p>}
        <Button className="w-full" loading={busy} disabled={!online || !invite} onClick={() => void accept()}>
          {t("gym.inviteAccept")}
        </Button>
        <button
          type="button"
          className="mt-4 text-sm text-text-secondary hover:text-text disabled:opacity-50"
          disabled={busy}
          onClick={() => void checkedSignOut.request()}
        >
          {t("auth.logout")}
        </button>
      </div>
      {checkedSignOut.confirmation}
    </main>
  );
}
