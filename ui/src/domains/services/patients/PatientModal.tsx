/** The patient dialog: contact data and its edit form, packs, recent sessions, consent and private notes. */
import { useState } from "react";
import { Badge, Button, Input, Modal, Textarea } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { useToast } from "../../../components/toasts";
import { changedFields, hasChanges, withChanges } from "../../../lib/forms/formChanges";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatCurrency, formatDateKey } from "../../../lib/format";
import { isAdminRole, isPractitionerRole } from "../../../lib/rolePolicy";
import { dateKeyInZone, formatDateKeyShort, formatTimeRange } from "../../../lib/time/zonedTime";
import { APPOINTMENT_PULL_DAYS } from "../../../sync/pull/pullServices";
import { useSyncStore } from "../../../sync/status/syncStore";
import { ConsentSection } from "./ConsentSection";
import { PaymentStateBadge } from "../packs/PaymentStateBadge";
import { PrivateNotesSection } from "./PrivateNotesSection";
import { RegisterServicePaymentModal } from "../packs/RegisterServicePaymentModal";
import { SellPackModal } from "../packs/SellPackModal";
import { mayHaveOlderSessions, patientRows, validatePatientEdit, type PatientField } from "../patientRules";
import { patientSessions } from "./patientSessions";
import type { ServicePack, ServicesSnapshot } from "../servicesModel";
import { servicesStore } from "../servicesStore";
import type { ValidationErrors } from "../validationErrors";

export interface PatientModalProps {
  patientId: string | null;
  onClose(): void;
  snapshot: ServicesSnapshot;
  role: string | null;
  userId: string;
  onOpenAppointment(appointmentId: string): void;
}

interface EditForm {
  fullName: string;
  phone: string;
  email: string;
  notes: string;
}

const PATIENT_NOTES_MAX = 1000;

export function PatientModal(props: PatientModalProps) {
  if (!props.patientId) return null;
  // Every opening and every other patient starts a fresh dialog: nothing typed or shown for one reaches the next.
  return <PatientDialog key={props.patientId} {...props} patientId={props.patientId} />;
}

function PatientDialog({ patientId, onClose, snapshot, role, userId, onOpenAppointment }: PatientModalProps & { patientId: string }) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const toast = useToast();
  const refreshKey = useSyncStore((state) => state.lastSyncAt);
  const [now] = useState(() => Date.now());
  const [form, setForm] = useState<EditForm | null>(null);
  // What the form opened with: a save writes only what differs from it, so another device's change stands.
  const [opened, setOpened] = useState<EditForm | null>(null);
  const [errors, setErrors] = useState<ValidationErrors<PatientField>>({});
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));
  const [selling, setSelling] = useState(false);
  const [collecting, setCollecting] = useState<ServicePack | null>(null);

  const row = patientRows(snapshot, now).find((r) => r.patient.id === patientId);
  if (!row) return null;
  const { patient } = row;
  const zone = snapshot.timezone;
  const profile = patient.profileId ? snapshot.profiles.find((p) => p.id === patient.profileId) : undefined;
  const contact = [patient.phone ?? profile?.phone, patient.email ?? profile?.email].filter(Boolean).join(" · ") || "—";
  const mayEdit =
    row.kind === "external" && (isAdminRole(role) || (isPractitionerRole(role) && patient.createdBy === userId));
  const packs = snapshot.packs
    .filter((p) => p.patientId === patient.id)
    .sort((a, b) => +a.createdAt - +b.createdAt);
  const services = new Map(snapshot.services.map((s) => [s.id, s]));
  const sessions = patientSessions(snapshot, patient.id);

  const startEdit = () => {
    setErrors({});
    setError(null);
    const fields = {
      fullName: patient.fullName ?? "",
      phone: patient.phone ?? "",
      email: patient.email ?? "",
      notes: patient.notes ?? "",
    };
    setOpened(fields);
    setForm(fields);
  };

  const save = () => {
    if (!form || !opened || saving) return;
    const changes = changedFields(opened, form);
    const stored = { fullName: patient.fullName ?? "", phone: patient.phone ?? "" };
    const found = validatePatientEdit(withChanges(stored, changes), stored);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setError(null);
    submit(
      async () => {
        if (hasChanges(changes)) await servicesStore.getState().updatePatient(patient.id, changes);
        toast.success(t("services.patient.saved"));
      },
      () => setForm(null),
    );
  };

  const set = (field: keyof EditForm) => (event: { target: { value: string } }) =>
    setForm((current) => (current ? { ...current, [field]: event.target.value } : current));

  return (
    <Modal isOpen onClose={onClose} size="lg" title={row.name}>
      <div className="flex flex-col gap-6">
        <section className="flex flex-col gap-2">
          <div>
            <Badge variant="neutral">{t(`services.patients.kind.${row.kind}`)}</Badge>
          </div>
          {form ? (
            <div className="flex flex-col gap-3">
              <Input label={t("services.patient.fullName")} value={form.fullName} onChange={set("fullName")} error={errors.fullName && t(errors.fullName)} />
              <Input label={t("services.patient.phone")} type="tel" value={form.phone} onChange={set("phone")} error={errors.phone && t(errors.phone)} />
              <Input label={t("services.patient.email")} type="email" value={form.email} onChange={set("email")} />
              <Textarea label={t("services.patient.notes")} maxLength={PATIENT_NOTES_MAX} value={form.notes} onChange={set("notes")} />
              <p className="text-xs text-text-secondary">{t("services.patient.notesHint")}</p>
              <div className="flex gap-2">
                <Button variant="secondary" onClick={() => setForm(null)}>
                  {t("common.cancel")}
                </Button>
                <Button loading={saving} disabled={saving} onClick={save}>
                  {t("common.save")}
                </Button>
              </div>
            </div>
          ) : (
            <>
              <p className="text-sm">{contact}</p>
              {patient.notes && <p className="text-sm text-text-secondary whitespace-pre-line">{patient.notes}</p>}
              {mayEdit && (
                <div>
                  <Button variant="secondary" size="sm" onClick={startEdit}>
                    {t("common.edit")}
                  </Button>
                </div>
              )}
            </>
          )}
        </section>

        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between gap-2">
            <h3 className="font-semibold text-text">{t("services.packs.title")}</h3>
            {isAdminRole(role) && (
              <Button variant="secondary" size="sm" onClick={() => setSelling(true)}>
                {t("services.packs.sellTitle")}
              </Button>
            )}
          </div>
          {packs.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("services.packs.none")}</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {packs.map((pack) => {
                const summary = row.packs.find((p) => p.id === pack.id)!;
                const serviceName = pack.serviceId ? services.get(pack.serviceId)?.name : undefined;
                return (
                  <li key={pack.id} className="flex flex-wrap items-center gap-2 text-sm">
                    <span>
                      {serviceName ?? t("services.packs.anyService")} ·{" "}
                      {t("services.packs.balance", {
                        count: summary.remaining,
                        remaining: summary.remaining,
                        total: summary.total,
                      })}
                    </span>
                    <span className="text-text-secondary">
                      {formatCurrency(pack.price, pack.currency, locale)}
                      {pack.expiresOn &&
                        ` · ${t("services.packs.expiresShort", { date: formatDateKey(pack.expiresOn, locale) })}`}
                    </span>
                    <Badge variant={summary.status === "active" ? "success" : "neutral"}>
                      {t(`services.packs.status.${summary.status}`)}
                    </Badge>
                    <Badge variant={summary.unpaid ? "warning" : "success"}>
                      {t(summary.unpaid ? "services.payment.unpaid" : "services.payment.paid")}
                    </Badge>
                    {isAdminRole(role) && summary.unpaid && (
                      <Button variant="secondary" size="sm" onClick={() => setCollecting(pack)}>
                        {t("services.payment.register")}
                      </Button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </section>

        <section className="flex flex-col gap-2">
          <h3 className="font-semibold text-text">{t("services.patients.sessions")}</h3>
          {sessions.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("services.patients.noSessions")}</p>
          ) : (
            <ul className="flex flex-col gap-1">
              {sessions.map(({ item, seat }) => (
                <li key={seat.id}>
                  <button
                    type="button"
                    className="flex w-full flex-wrap items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-surface-hover"
                    onClick={() => onOpenAppointment(item.appointment.id)}
                  >
                    <span>
                      {item.service?.name ?? "—"} ·{" "}
                      {formatDateKeyShort(dateKeyInZone(item.appointment.startsAt, zone), locale)}{" "}
                      {formatTimeRange(item.appointment.startsAt, item.appointment.endsAt, zone, locale)} ·{" "}
                      {t(`services.attendance.status.${seat.status}`)}
                    </span>
                    <PaymentStateBadge state={seat.payment} />
                  </button>
                </li>
              ))}
            </ul>
          )}
          {mayHaveOlderSessions(patient, now) && (
            <p className="text-xs text-text-secondary">{t("services.patients.olderSessions", { days: APPOINTMENT_PULL_DAYS })}</p>
          )}
        </section>

        <ConsentSection patient={patient} snapshot={snapshot} role={role} userId={userId} refreshKey={refreshKey} />
        <PrivateNotesSection patient={patient} snapshot={snapshot} role={role} userId={userId} refreshKey={refreshKey} />
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
      </div>
      <SellPackModal isOpen={selling} onClose={() => setSelling(false)} snapshot={snapshot} patientId={patient.id} />
      <RegisterServicePaymentModal
        key={collecting?.id}
        isOpen={collecting !== null}
        onClose={() => setCollecting(null)}
        subject={t("services.packs.collectSubject", { count: collecting?.sessionsTotal ?? 0, name: row.name })}
        defaultAmount={collecting?.price ?? 0}
        currency={collecting?.currency ?? snapshot.currency}
        categories={snapshot.incomeCategories}
        role={role}
        timezone={zone}
        onSubmit={async (payment) => {
          if (collecting) await servicesStore.getState().registerPackPayment(collecting.id, payment);
        }}
      />
    </Modal>
  );
}
