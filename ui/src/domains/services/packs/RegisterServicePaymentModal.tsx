/** The payment dialog of a seat or pack, holding a practitioner to the session price and the last seven days. */
import { useState } from "react";
import { Button, Input, Modal, MoneyInput, Select } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatCurrency } from "../../../lib/format";
import { amountRefusalMessage } from "../../../lib/money/amountMessage";
import { amountInputText } from "../../../lib/money/parseAmount";
import { dateKeyInZone } from "../../../lib/time/zonedTime";
import { financeCategoryLabel } from "../../finances/financeCategories";
import { PRACTITIONER_PAYMENT_WINDOW_DAYS, practitionerPaymentRules, type ServicePayment } from "../packRules";
import { defaultPaymentCategory, paymentSubmission } from "./paymentDraft";
import type { IncomeCategoryOption } from "../servicesModel";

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
  if (!props.isOpen) return null;
  // Mounted per opening, so every payment starts from its own subject, amount and day.
  return <PaymentDialog {...props} />;
}

function PaymentDialog(props: RegisterServicePaymentModalProps) {
  const { onClose, subject, defaultAmount, currency, categories, role, timezone, onSubmit } = props;
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const [today] = useState(() => dateKeyInZone((props.now ?? Date.now)(), timezone));
  const rules = practitionerPaymentRules(role, today);
  const [categoryId, setCategoryId] = useState<string | null>(() => defaultPaymentCategory(categories));
  const [amountText, setAmountText] = useState(() => amountInputText(defaultAmount, locale));
  const [paidOn, setPaidOn] = useState(today);
  const [amountError, setAmountError] = useState<string | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit: run } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));

  const submit = () => {
    const result = paymentSubmission({
      role,
      today,
      price: defaultAmount,
      amountText: rules.amountLocked ? amountInputText(defaultAmount, locale) : amountText,
      categoryId: rules.categoryEditable ? categoryId : null,
      paidOn,
    });
    setAmountError(undefined);
    setError(null);
    if (!result.ok) {
      if ("refusal" in result) setAmountError(amountRefusalMessage(result.refusal, t, "services.payment.invalidAmount", locale));
      else setError(t(result.errorKey));
      return;
    }
    run(() => onSubmit(result.payment), onClose);
  };

  const formatted = formatCurrency(defaultAmount, currency, locale) ?? amountInputText(defaultAmount);
  return (
    <Modal
      isOpen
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
        <MoneyInput
          label={t("services.payment.amount", { currency })}
          value={rules.amountLocked ? amountInputText(defaultAmount, locale) : amountText}
          readOnly={rules.amountLocked}
          error={amountError}
          onChange={(text) => {
            setAmountText(text);
            setAmountError(undefined);
          }}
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
