/** The patient dialog's note-sharing consent: who recorded it, its reference, and recording or revoking it. */
import { useEffect, useState } from "react";
import { ShieldCheck } from "lucide-react";
import { Badge, Button, ConfirmModal, Input } from "../../../components";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { isAdminRole, isPractitionerRole } from "../../../lib/rolePolicy";
import { formatDateTimeInZone } from "../../../lib/time/zonedTime";
import { activeConsent, canManageConsent, CONSENT_REFERENCE_MAX_LENGTH } from "./consentRules";
import { isRelatedToPatient } from "../patientRules";
import type { ServicePatient, ServicesSnapshot } from "../servicesModel";
import { servicesStore, useServicesStore } from "../servicesStore";

export interface PatientSectionProps {
  patient: ServicePatient;
  snapshot: ServicesSnapshot;
  role: string | null;
  userId: string;
  refreshKey: unknown;
}

export function ConsentSection({ patient, snapshot, role, userId, refreshKey }: PatientSectionProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const consents = useServicesStore((state) => state.patientConsents[patient.id]);
  const names = useServicesStore((state) => state.noteProfileNames);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [reference, setReference] = useState("");
  const [confirming, setConfirming] = useState(false);

  useEffect(() => {
    let live = true;
    servicesStore
      .getState()
      .loadPatientConsents(patient.id)
      .then(() => live && setLoadError(null))
      .catch((failure: unknown) => live && setLoadError(toUserMessage(failure)));
    return () => {
      live = false;
    };
  }, [patient.id, refreshKey]);

  const related = isRelatedToPatient({ userId, patient, ...snapshot });
  const canManage = canManageConsent({ isAdmin: isAdminRole(role), canNote: isPractitionerRole(role) && related });
  const active = activeConsent(consents ?? [], patient.id);
  if (!canManage && !active) return null;

  const run = (action: () => Promise<void>, after?: () => void) => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    action()
      .then(() => after?.())
      .catch((failure: unknown) => setActionError(toUserMessage(failure)))
      .finally(() => setBusy(false));
  };

  // While the confirmation is open its failure shows inside it, not behind it.
  const error = (confirming ? null : actionError) ?? loadError;
  const recordedName = active?.recordedBy ? names[active.recordedBy] : undefined;
  const date = active ? formatDateTimeInZone(active.recordedAt, snapshot.timezone, locale) : "";

  return (
    <section className="flex flex-col gap-2" aria-labelledby="consent-title">
      <div className="flex items-center gap-2">
        <ShieldCheck className="h-4 w-4" aria-hidden />
        <h3 id="consent-title" className="font-semibold text-text">
          {t("services.consent.title")}
        </h3>
        {active && <Badge variant="success">{t("services.consent.active")}</Badge>}
      </div>
      <p className="text-sm text-text-secondary">{t("services.consent.description")}</p>
      {active ? (
        <div className="flex flex-col gap-1 text-sm">
          <p>
            {recordedName
              ? t("services.consent.recordedBy", { name: recordedName, date })
              : t("services.consent.recordedOn", { date })}
            {active.pendingSync && ` · ${t("services.consent.pending")}`}
          </p>
          {active.formReference && <p>{t("services.consent.reference", { reference: active.formReference })}</p>}
          {canManage && (
            <div>
              <Button
                variant="secondary"
                size="sm"
                disabled={busy}
                onClick={() => {
                  setActionError(null);
                  setConfirming(true);
                }}
              >
                {t("services.consent.revoke")}
              </Button>
            </div>
          )}
        </div>
      ) : (
        <div className="flex flex-col gap-2 text-sm">
          <p>{t("services.consent.none")}</p>
          <p className="text-text-secondary">{t("services.consent.recordHint")}</p>
          <Input
            label={t("services.consent.referenceLabel")}
            placeholder={t("services.consent.referencePlaceholder")}
            maxLength={CONSENT_REFERENCE_MAX_LENGTH}
            value={reference}
            onChange={(event) => setReference(event.target.value)}
          />
          <div>
            <Button
              size="sm"
              disabled={busy}
              loading={busy}
              onClick={() =>
                run(
                  () => servicesStore.getState().recordPatientConsent(patient.id, reference),
                  () => setReference(""),
                )
              }
            >
              {t("services.consent.record")}
            </Button>
          </div>
        </div>
      )}
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <ConfirmModal
        isOpen={confirming}
        title={t("services.consent.revokeTitle")}
        message={t("services.consent.revokeMessage")}
        confirmLabel={t("services.consent.revoke")}
        destructive
        loading={busy}
        error={confirming ? actionError : null}
        onClose={() => setConfirming(false)}
        onConfirm={() =>
          run(
            () => servicesStore.getState().revokePatientConsent(patient.id),
            () => setConfirming(false),
          )
        }
      />
    </section>
  );
}
