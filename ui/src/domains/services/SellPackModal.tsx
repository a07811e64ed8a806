/** Selling a pack of sessions to a patient, optionally collecting the payment at once. */
import { useEffect, useState } from "react";
import { Button, Input, Modal, Select } from "../../components";
import { toUserMessage } from "../../errors/toUserMessage";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { keepAmountCharacters } from "../../lib/money/parseAmount";
import { fromCents, timesCents } from "../../lib/money/money";
import { dateKeyInZone } from "../../lib/time/zonedTime";
import { financeCategoryLabel } from "../finances/financeCategories";
import { packSaleCurrency, validatePackSale, type PackSaleField } from "./packRules";
import { parseDecimal } from "./parseDecimal";
import { defaultPaymentCategory } from "./paymentDraft";
import type { ServicesSnapshot } from "./servicesModel";
import { servicesStore } from "./servicesStore";
import type { ValidationErrors } from "./validationErrors";

export interface SellPackModalProps {
  isOpen: boolean;
  onClose(): void;
  snapshot: ServicesSnapshot;
  patientId: string;
}

const ANY_SERVICE = "";

export function SellPackModal({ isOpen, onClose, snapshot, patientId }: SellPackModalProps) {
  const { t } = useAppTranslation();
  const [serviceId, setServiceId] = useState(ANY_SERVICE);
  const [sessions, setSessions] = useState("10");
  const [price, setPrice] = useState("");
  const [expiresOn, setExpiresOn] = useState("");
  const [collect, setCollect] = useState(false);
  const [categoryId, setCategoryId] = useState<string | null>(null);
  const [errors, setErrors] = useState<ValidationErrors<PackSaleField | "category">>({});
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!isOpen) return;
    setServiceId(ANY_SERVICE);
    setSessions("10");
    setPrice("");
    setExpiresOn("");
    setCollect(false);
    setCategoryId(defaultPaymentCategory(snapshot.incomeCategories));
    setErrors({});
    setError(null);
    // Opening values only.
  }, [isOpen]);

  const service = snapshot.services.find((s) => s.id === serviceId);
  const count = Number(sessions);
  const suggestion =
    service && /^\d+$/.test(sessions) && count > 0 ? String(fromCents(timesCents(service.price, count))) : undefined;

  const sell = () => {
    if (saving) return;
    const sale = {
      sessionsTotal: /^\d+$/.test(sessions) ? count : Number.NaN,
      price: parseDecimal(price) ?? Number.NaN,
      expiresOn: expiresOn || null,
    };
    const found: ValidationErrors<PackSaleField | "category"> = validatePackSale(sale);
    if (collect && !categoryId) found.category = "services.payment.categoryRequired";
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    setError(null);
    servicesStore
      .getState()
      .sellPack({
        patientId,
        serviceId: service?.id ?? null,
        ...sale,
        collect: collect ? { categoryId, paidOn: dateKeyInZone(Date.now(), snapshot.timezone) } : undefined,
      })
      .then(() => onClose())
      .catch((failure: unknown) => setError(toUserMessage(failure)))
      .finally(() => setSaving(false));
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      title={t("services.packs.sellTitle")}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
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
          onChange={(event) => setSessions(event.target.value.replace(/\D/g, ""))}
          error={errors.sessionsTotal && t(errors.sessionsTotal)}
        />
        <Input
          label={t("services.packs.price", { currency: packSaleCurrency(snapshot, serviceId === ANY_SERVICE ? null : serviceId) })}
          inputMode="decimal"
          placeholder={suggestion}
          value={price}
          onChange={(event) => setPrice(keepAmountCharacters(event.target.value))}
          error={errors.price && t(errors.price)}
        />
        <Input
          label={t("services.packs.expiresOn")}
          type="date"
          value={expiresOn}
          onChange={(event) => setExpiresOn(event.target.value)}
          error={errors.expiresOn && t(errors.expiresOn)}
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
            error={errors.category && t(errors.category)}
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
