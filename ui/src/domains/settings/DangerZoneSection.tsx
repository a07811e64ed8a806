/** Deleting the user's own account, confirmed by typing the word of the UI language. */
import { useState } from "react";
import { Trash2 } from "lucide-react";
import { Button, Input } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import {
  AccountDeletionOfflineError,
  AccountOwnsGymError,
  confirmationWordMatches,
  deleteOwnAccount,
  type AccountDeletionDeps,
} from "./accountDeletion";
import { SettingsSection } from "./SettingsSection";

export interface DangerZoneSectionProps extends AccountDeletionDeps {
  profileId: string | null | undefined;
  /** Ends the session of the deleted account: the local data is wiped without another call to the backend. */
  endDeletedSession(): Promise<void>;
}

export function DangerZoneSection({ profileId, endDeletedSession, ...deps }: DangerZoneSectionProps) {
  const { t } = useAppTranslation();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const word = t("settings.deleteAccountIrreversible");

  async function remove() {
    if (!profileId) return;
    setBusy(true);
    setError(null);
    try {
      await deleteOwnAccount(deps);
    } catch (failure) {
      if (failure instanceof AccountDeletionOfflineError) setError("settings.deleteAccountNeedsConnection");
      else if (failure instanceof AccountOwnsGymError) setError("settings.deleteAccountOwnsGym");
      else {
        console.error("[settings] delete_account failed:", failure);
        setError("errors.generic");
      }
      setBusy(false);
      return;
    }
    try {
      await endDeletedSession();
    } catch (failure) {
      console.error("[settings] sign-out after the account deletion failed:", failure);
    } finally {
      setBusy(false);
    }
  }

  return (
    <SettingsSection id="danger" tone="danger" title={t("settings.dangerZone")} description={t("settings.deleteAccountWarning")}>
      <div className="space-y-4">
        <Input
          label={t("settings.deleteAccountConfirm")}
          placeholder={word}
          value={typed}
          disabled={busy}
          onChange={(event) => setTyped(event.target.value)}
        />
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {t(error)}
          </p>
        )}
        <Button
          variant="danger"
          disabled={busy || !confirmationWordMatches(typed, word)}
          icon={<Trash2 className="h-4 w-4" aria-hidden="true" />}
          onClick={() => void remove()}
        >
          {t(busy ? "common.loading" : "settings.deleteAccountConfirmAction")}
        </Button>
      </div>
    </SettingsSection>
  );
}
