/** Registering someone who is not a member as a service patient. */
import { useState } from "react";
import { Button, Input, Modal } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { useToast } from "../../../components/toasts";
import { toUserMessage } from "../../../errors/toUserMessage";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { validateExternalPatient, type PatientField } from "../patientRules";
import { servicesStore } from "../servicesStore";
import type { ValidationErrors } from "../validationErrors";

const EMPTY_FORM = { fullName: "", phone: "", email: "" };

export interface NewPatientModalProps {
  isOpen: boolean;
  onClose(): void;
  /** Hears the new patient's id once registered, while the dialog is still open. */
  onCreated(patientId: string): void;
}

export function NewPatientModal(props: NewPatientModalProps) {
  if (!props.isOpen) return null;
  // Mounted per opening: an empty form, and nothing left running from a registration closed half-way.
  return <NewPatientDialog {...props} />;
}

function NewPatientDialog({ onClose, onCreated }: NewPatientModalProps) {
  const { t } = useAppTranslation();
  const toast = useToast();
  const [form, setForm] = useState(EMPTY_FORM);
  const [errors, setErrors] = useState<ValidationErrors<PatientField>>({});
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));

  const save = () => {
    const found = validateExternalPatient(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setError(null);
    let created = "";
    submit(
      async () => {
        created = await servicesStore
          .getState()
          .createExternalPatient({ fullName: form.fullName, phone: form.phone, email: form.email.trim() || null });
      },
      () => {
        toast.success(t("services.patients.created"));
        onClose();
        onCreated(created);
      },
    );
  };

  const setField = (field: keyof typeof EMPTY_FORM) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [field]: event.target.value }));

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t("services.patients.new")}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button loading={saving} disabled={saving} onClick={save}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Input label={t("services.patient.fullName")} value={form.fullName} onChange={setField("fullName")} error={errors.fullName && t(errors.fullName)} />
        <Input label={t("services.patient.phone")} type="tel" inputMode="tel" value={form.phone} onChange={setField("phone")} error={errors.phone && t(errors.phone)} />
        <Input label={t("services.patient.email")} type="email" inputMode="email" value={form.email} onChange={setField("email")} />
        <p className="text-xs text-text-secondary">{t("services.patient.externalHint")}</p>
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
