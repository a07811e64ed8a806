/** Selling a pack of sessions to a patient, optionally collecting the payment at once. */
import { useState } from "react";
import { Button, Input, Modal, MoneyInput, Select } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { amountRefusalMessage } from "../../../lib/money/amountMessage";
import { fromCents, timesCents } from "../../../lib/money/money";
import { dateKeyInZone } from "../../../lib/time/zonedTime";
import { financeCategoryLabel } from "../../finances/financeCategories";
import { packSaleCurrency, validatePackSale, type PackSaleField } from "../packRules";
import { defaultPaymentCategory } from "./paymentDraft";
import { readPrice } from "../readPrice";
import { typedWholeNumber } from "../../../lib/wholeNumber";
import type { ServicesSnapshot } from "../servicesModel";
import { servicesStore } from "../servicesStore";
import type { ValidationErrors } from "../validationErrors";

export interface SellPackModalProps {
  isOpen: boolean;
  onClose(): void;
  snapshot: ServicesSnapshot;
  patientId: string;
}

const ANY_SERVICE = "";

export function SellPackModal(props: SellPackModalProps) {
  if (!props.isOpen) return null;
  // Mounted per opening: every sale starts from the opening values, whatever the last one left behind.
  return <SellPackDialog {...props} />;
}

function SellPackDialog({ onClose, snapshot, patientId }: SellPackModalProps) {
  const { t, i18n } = useAppTranslation();
  const [serviceId, setServiceId] = useState(ANY_SERVICE);
  const [sessions, setSessions] = useState("10");
  const [price, setPrice] = useState("");
  const [expiresOn, setExpiresOn] = useState("");
  const [collect, setCollect] = useState(false);
  const [categoryId, setCategoryId] = useState<string | null>(() => defaultPaymentCategory(snapshot.incomeCategories));
  const [errors, setErrors] = useState<Partial<Record<PackSaleField | "category", string>>>({});
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));

  const service = snapshot.services.find((s) => s.id === serviceId);
  const count = typedWholeNumber(sessions);
  const suggestion = service && count > 0 ? String(fromCents(timesCents(service.price, count))) : undefined;

  const sell = () => {
    if (saving) return;
    const priceReading = readPrice(price);
    const sale = {
      sessionsTotal: count,
      price: priceReading.ok ? priceReading.value : Number.NaN,
      expiresOn: expiresOn || null,
    };
    const found: ValidationErrors<PackSaleField | "category"> = validatePackSale(sale);
    if (collect && !categoryId) found.category = "services.payment.categoryRequired";
    const shown: Partial<Record<PackSaleField | "category", string>> = {};
    for (const [field, key] of Object.entries(found)) if (key) shown[field as PackSaleField | "category"] = t(key);
    if (!priceReading.ok) {
      shown.price = amountRefusalMessage(priceReading.refusal, t, "services.validation.priceRange", localeTag(i18n.language));
    }
    setErrors(shown);
    if (Object.keys(shown).length > 0) return;
    setError(null);
    const paidOn = dateKeyInZone(Date.now(), snapshot.timezone);
    submit(
      () =>
        servicesStore.getState().sellPack({
          patientId,
          serviceId: service?.id ?? null,
          ...sale,
          collect: collect ? { categoryId, paidOn } : undefined,
        }),
      onClose,
    );
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t("services.packs.sellTitle")}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={saving}>
            {t("common.cancel")}
          </Button>
          <Button loading={saving} disabled={saving} onClick={sell}>
            {t("services.packs.sell")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Select
          label={t("services.packs.service")}
          value={serviceId}
          onChange={(event) => setServiceId(event.target.value)}
          options={[
            { value: ANY_SERVICE, label: t("services.packs.anyService") },
            ...snapshot.services.filter((s) => s.active).map((s) => ({ value: s.id, label: s.name })),
          ]}
        />
        <Input
          label={t("services.packs.sessions")}
          inputMode="numeric"
          value={sessions}
          onChange={(event) => setSessions(event.target.value)}
          error={errors.sessionsTotal}
        />
        <MoneyInput
          label={t("services.packs.price", { currency: packSaleCurrency(snapshot, serviceId === ANY_SERVICE ? null : serviceId) })}
          placeholder={suggestion}
          value={price}
          onChange={setPrice}
          error={errors.price}
        />
        <Input
          label={t("services.packs.expiresOn")}
          type="date"
          value={expiresOn}
          onChange={(event) => setExpiresOn(event.target.value)}
          error={errors.expiresOn}
        />
        <p className="text-xs text-text-secondary">{t("services.packs.expiresHint")}</p>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={collect} onChange={(event) => setCollect(event.target.checked)} />
          {t("services.packs.collectNow")}
        </label>
        {collect && (
          <Select
            label={t("services.payment.category")}
            value={categoryId ?? ""}
            onChange={(event) => setCategoryId(event.target.value || null)}
            options={snapshot.incomeCategories.map((c) => ({ value: c.id, label: financeCategoryLabel(c, t) }))}
            error={errors.category}
          />
        )}
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
