/** The payment dialog of a seat or pack, holding a practitioner to the session price and the last seven days. */
import { useEffect, useState } from "react";
import { Button, Input, Modal, Select } from "../../components";
import { toUserMessage } from "../../errors/toUserMessage";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatCurrency } from "../../lib/format";
import { amountInputText, keepAmountCharacters } from "../../lib/money/parseAmount";
import { dateKeyInZone } from "../../lib/time/zonedTime";
import { financeCategoryLabel } from "../finances/financeCategories";
import { PRACTITIONER_PAYMENT_WINDOW_DAYS, practitionerPaymentRules, type ServicePayment } from "./packRules";
import { defaultPaymentCategory, paymentSubmission } from "./paymentDraft";
import type { IncomeCategoryOption } from "./servicesModel";

export interface RegisterServicePaymentModalProps {
  isOpen: boolean;
  onClose(): void;
  subject: string;
  defaultAmount: number;
  currency: string;
  categories: readonly IncomeCategoryOption[];
  role: string | null;
  timezone: string;
  onSubmit(payment: ServicePayment): Promise<void>;
  now?: () => number;
}

export function RegisterServicePaymentModal(props: RegisterServicePaymentModalProps) {
  const { isOpen, onClose, subject, defaultAmount, currency, categories, role, timezone, onSubmit } = props;
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const today = dateKeyInZone((props.now ?? Date.now)(), timezone);
  const rules = practitionerPaymentRules(role, today);
  const [categoryId, setCategoryId] = useState<string | null>(null);
  const [amountText, setAmountText] = useState("");
  const [paidOn, setPaidOn] = useState(today);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    setCategoryId(defaultPaymentCategory(categories));
    setAmountText(amountInputText(defaultAmount));
    setPaidOn(today);
    setError(null);
    // Opening values only: later edits of the props must not wipe what the user typed.
  }, [isOpen]);

  const submit = () => {
    const result = paymentSubmission({
      role,
      today,
      price: defaultAmount,
      amountText: rules.amountLocked ? amountInputText(defaultAmount) : amountText,
      categoryId: rules.categoryEditable ? categoryId : null,
      paidOn,
    });
    if (!result.ok) {
      setError(t(result.errorKey));
      return;
    }
    setSaving(true);
    setError(null);
    onSubmit(result.payment)
      .then(() => onClose())
      .catch((failure: unknown) => setError(toUserMessage(failure)))
      .finally(() => setSaving(false));
  };

  const formatted = formatCurrency(defaultAmount, currency, locale) ?? amountInputText(defaultAmount);
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      title={t("services.payment.registerTitle")}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={saving}>
            {t("common.cancel")}
          </Button>
          <Button onClick={submit} loading={saving} disabled={saving}>
            {t("services.payment.registerConfirm")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-text-secondary">{`${subject} · ${formatted}`}</p>
        {rules.categoryEditable &&
          (categories.length === 0 ? (
            <p className="text-sm text-danger-fg">{t("services.errors.categoryMissing")}</p>
          ) : (
            <Select
              label={t("services.payment.category")}
              value={categoryId ?? ""}
              onChange={(event) => setCategoryId(event.target.value || null)}
              options={categories.map((c) => ({ value: c.id, label: financeCategoryLabel(c, t) }))}
            />
          ))}
        <Input
          label={t("services.payment.amount", { currency })}
          inputMode="decimal"
          value={rules.amountLocked ? amountInputText(defaultAmount) : amountText}
          readOnly={rules.amountLocked}
          onChange={(event) => setAmountText(keepAmountCharacters(event.target.value))}
        />
        <Input
          label={t("services.payment.paidOn")}
          type="date"
          value={paidOn}
          min={rules.minDate ?? undefined}
          max={rules.maxDate ?? undefined}
          onChange={(event) => setPaidOn(event.target.value)}
        />
        {rules.amountLocked && (
          <p className="text-xs text-text-secondary">
            {t("services.payment.practitionerHint", { days: PRACTITIONER_PAYMENT_WINDOW_DAYS })}
          </p>
        )}
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
