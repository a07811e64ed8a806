/** The dialog that creates or edits a service and ticks who delivers it. */
import { useRef, useState, type FormEvent } from "react";
import { Check } from "lucide-react";
import { Button, Input, Modal, MoneyInput, Select, Textarea } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { amountRefusalMessage } from "../../../lib/money/amountMessage";
import { practitionerRoster } from "../practitionerRoster";
import {
  draftFromService,
  saveServiceWithPractitioners,
  serviceInputFromDraft,
  type ServiceDraft,
} from "./serviceDialogDraft";
import {
  SERVICE_COLOR_SWATCHES,
  SERVICE_DESCRIPTION_MAX,
  SERVICE_NAME_MAX,
  validateService,
  type ServiceField,
  type ServiceInput,
  type ServiceKind,
} from "./serviceRules";
import type { ServicesSnapshot } from "../servicesModel";
import { servicesStore } from "../servicesStore";
import type { ValidationErrors } from "../validationErrors";

export interface ServiceModalProps {
  isOpen: boolean;
  onClose: () => void;
  snapshot: ServicesSnapshot;
  serviceId: string | null;
}

export function ServiceModal(props: ServiceModalProps) {
  if (!props.isOpen) return null;
  // Each opening fills the fields from its own service once; a snapshot reload while open keeps what was typed.
  return <ServiceDialog key={props.serviceId ?? "new"} {...props} />;
}

function ServiceDialog({ onClose, snapshot, serviceId }: ServiceModalProps) {
  const { t, i18n } = useAppTranslation();
  const editing = serviceId ? snapshot.services.find((s) => s.id === serviceId) : undefined;
  const [opened] = useState<ServiceDraft>(() => draftFromService(editing, snapshot));
  const [draft, setDraft] = useState<ServiceDraft>(opened);
  const [errors, setErrors] = useState<ValidationErrors<ServiceField>>({});
  const [priceRefusal, setPriceRefusal] = useState<string | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));
  const [storedPrice] = useState(editing?.price);
  const [openedService] = useState(() =>
    editing ? { id: editing.id, values: serviceInputFromDraft(opened, undefined, storedPrice).input } : null,
  );
  // The service as this dialog last knew it: a save writes only what differs, so another device's change stands.
  const saved = useRef<{ id: string; values: ServiceInput } | null>(openedService);

  const roster = practitionerRoster(snapshot);
  const currency = editing?.currency ?? snapshot.currency;

  const change = (patch: Partial<ServiceDraft>, field?: ServiceField) => {
    setDraft((current) => ({ ...current, ...patch }));
    if (field) setErrors((current) => ({ ...current, [field]: undefined }));
    if (field === "price") setPriceRefusal(undefined);
  };

  const toggle = (practitionerId: string) => {
    setDraft((current) => {
      const ticked = new Set(current.ticked);
      if (ticked.has(practitionerId)) ticked.delete(practitionerId);
      else ticked.add(practitionerId);
      return { ...current, ticked };
    });
  };

  const save = (event?: FormEvent) => {
    event?.preventDefault();
    if (saving) return;
    const { input, priceRefusal: refusal } = serviceInputFromDraft(draft, undefined, storedPrice);
    const found = validateService(input);
    setErrors(found);
    setPriceRefusal(
      refusal ? amountRefusalMessage(refusal, t, "services.validation.priceRange", localeTag(i18n.language)) : undefined,
    );
    if (Object.values(found).some(Boolean)) return;
    setError(null);
    const attempt = { saved: saved.current, input, openedTicks: opened.ticked, ticked: draft.ticked };
    submit(
      () =>
        saveServiceWithPractitioners(servicesStore.getState(), snapshot, attempt, (id, values) => {
          saved.current = { id, values };
        }),
      onClose,
    );
  };

  const fieldError = (field: ServiceField) =>
    (field === "price" && priceRefusal) || (errors[field] ? t(errors[field]) : undefined);

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="lg"
      title={t(editing ? "services.catalog.editService" : "services.catalog.newService")}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={saving}>
            {t("common.cancel")}
          </Button>
          <Button onClick={() => save()} loading={saving}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={save} noValidate>
        <Input
          label={t("services.catalog.name")}
          value={draft.name}
          maxLength={SERVICE_NAME_MAX}
          error={fieldError("name")}
          onChange={(event) => change({ name: event.target.value }, "name")}
        />
        <Textarea
          label={t("services.catalog.description")}
          value={draft.description}
          maxLength={SERVICE_DESCRIPTION_MAX}
          onChange={(event) => change({ description: event.target.value })}
        />
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <Select
            label={t("services.catalog.kindLabel")}
            value={draft.kind}
            options={[
              { value: "individual", label: t("services.catalog.kind.individual") },
              { value: "group", label: t("services.catalog.kind.group") },
            ]}
            onChange={(event) => change({ kind: event.target.value as ServiceKind }, "capacity")}
          />
          <Input
            label={t("services.catalog.duration")}
            inputMode="numeric"
            value={draft.durationText}
            error={fieldError("durationMin")}
            onChange={(event) => change({ durationText: event.target.value }, "durationMin")}
          />
          <MoneyInput
            label={t("services.catalog.price", { currency })}
            value={draft.priceText}
            error={fieldError("price")}
            onChange={(text) => change({ priceText: text }, "price")}
          />
          {draft.kind === "group" && (
            <Input
              label={t("services.catalog.capacity")}
              inputMode="numeric"
              value={draft.capacityText}
              error={fieldError("capacity")}
              onChange={(event) => change({ capacityText: event.target.value }, "capacity")}
            />
          )}
        </div>
        <fieldset>
          <legend className="mb-2 text-sm font-medium text-text">{t("services.catalog.color")}</legend>
          <div className="flex gap-2">
            {SERVICE_COLOR_SWATCHES.map((swatch) => {
              const chosen = draft.color === swatch;
              return (
                <button
                  key={swatch}
                  type="button"
                  aria-label={swatch}
                  aria-pressed={chosen}
                  className="flex h-8 w-8 items-center justify-center rounded-full border border-border"
                  style={{ backgroundColor: swatch }}
                  onClick={() => change({ color: chosen ? null : swatch })}
                >
                  {chosen && <Check className="h-4 w-4 text-white" aria-hidden />}
                </button>
              );
            })}
          </div>
        </fieldset>
        <fieldset>
          <legend className="mb-2 text-sm font-medium text-text">{t("services.catalog.practitioners")}</legend>
          {roster.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("services.catalog.noPractitioners")}</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {roster.map((entry) => (
                <li key={entry.id}>
                  <label className="flex items-center gap-2 text-sm text-text">
                    <input type="checkbox" checked={draft.ticked.has(entry.id)} onChange={() => toggle(entry.id)} />
                    <span>
                      {entry.name}
                      {entry.pending && ` (${t("services.practitioners.invited")})`}
                    </span>
                  </label>
                </li>
              ))}
            </ul>
          )}
        </fieldset>
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {error}
          </p>
        )}
      </form>
    </Modal>
  );
}
