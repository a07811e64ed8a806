/** The owner's hand-over of the gym to an active admin or trainer, confirmed by typing the gym's name. */
import { useEffect, useState } from "react";
import { ArrowLeftRight } from "lucide-react";
import { Button, Input, Select } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { OwnershipTransferOfflineError, TransferTargetNotEligibleError } from "../../session/gym/gymStore";
import { SettingsSection } from "./SettingsSection";
import type { TransferCandidate } from "./transferCandidates";

export interface TransferOwnershipSectionProps {
  gym: { id: string; name: string } | null;
  viewerRole: string | null | undefined;
  profileId: string | null | undefined;
  loadCandidates(gymId: string, ownProfileId: string): Promise<TransferCandidate[]>;
  transferOwnership(newOwnerId: string): Promise<void>;
}

export function TransferOwnershipSection({ gym, viewerRole, profileId, loadCandidates, transferOwnership }: TransferOwnershipSectionProps) {
  const { t } = useAppTranslation();
  const [candidates, setCandidates] = useState<TransferCandidate[]>([]);
  const [chosen, setChosen] = useState("");
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selectError, setSelectError] = useState<string | null>(null);
  const isOwner = Boolean(gym) && viewerRole === "owner" && Boolean(profileId);
  const gymId = gym?.id;

  useEffect(() => {
    if (!isOwner || !gymId || !profileId) return;
    let current = true;
    loadCandidates(gymId, profileId)
      .then((list) => {
        if (current) setCandidates(list);
      })
      .catch((failure: unknown) => console.error("[settings] staff roster could not be read:", failure));
    return () => {
      current = false;
    };
  }, [isOwner, gymId, profileId, loadCandidates]);

  if (!isOwner || !gym) return null;

  async function transfer() {
    setBusy(true);
    setError(null);
    setSelectError(null);
    try {
      await transferOwnership(chosen);
    } catch (failure) {
      if (failure instanceof OwnershipTransferOfflineError) setError(t("settings.transferOwnershipOffline"));
      else if (failure instanceof TransferTargetNotEligibleError) setSelectError(t("settings.transferOwnershipIneligible"));
      else setError(toUserMessage(failure));
    } finally {
      setBusy(false);
    }
  }

  const ready = chosen !== "" && typed.trim() === gym.name && !busy;
  return (
    <SettingsSection id="transfer" tone="danger" title={t("settings.transferOwnership")} description={t("settings.transferOwnershipWarning")}>
      {candidates.length === 0 ? (
        <p className="text-sm text-text-secondary">{t("settings.transferOwnershipNoStaff")}</p>
      ) : (
        <div className="space-y-4">
          <Select
            label={t("settings.transferOwnershipSelect")}
            placeholder={t("settings.transferOwnershipSelectPlaceholder")}
            options={candidates.map((candidate) => ({ value: candidate.profileId, label: candidate.label }))}
            value={chosen}
            disabled={busy}
            error={selectError ?? undefined}
            onChange={(event) => {
              setChosen(event.target.value);
              setSelectError(null);
            }}
          />
          <Input
            label={t("settings.transferOwnershipConfirm")}
            placeholder={gym.name}
            value={typed}
            disabled={busy}
            onChange={(event) => setTyped(event.target.value)}
          />
          {error && (
            <p role="alert" className="text-sm text-danger-fg">
              {error}
            </p>
          )}
          <Button
            variant="danger"
            disabled={!ready}
            icon={<ArrowLeftRight className="h-4 w-4" aria-hidden="true" />}
            onClick={() => void transfer()}
          >
            {t(busy ? "common.loading" : "settings.transferOwnershipAction")}
          </Button>
        </div>
      )}
    </SettingsSection>
  );
}
