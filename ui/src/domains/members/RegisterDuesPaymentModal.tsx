/** The dialog that registers one dues payment, settling the member's oldest unpaid period. */
import { useId, useState, type FormEvent } from "react";
import { Button, Input, Modal, Select } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { useDialogFields } from "../../components/useDialogFields";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors";
import { todayInTimeZone } from "../../lib/format";
import { amountRefusalMessage } from "../../lib/money/amountMessage";
import { defaultMembershipCategoryId, financeCategoryLabel } from "../finances/financeCategories";
import type { FinanceCategory } from "../finances/financeModel";
import { duesPaymentCategories } from "./duesCategories";
import type { DuesPlan } from "./duesArithmetic";
import type { DuesPaymentInput } from "./memberStore";
import { duesPaymentRefusalKey } from "./memberErrors";
import { MoneyInput } from "../../components/MoneyInput";
import { amountInputText, readAmount } from "../../lib/money/parseAmount";

export interface RegisterDuesPaymentModalProps {
  open: boolean;
  onClose: () => void;
  onSubmit: (payment: DuesPaymentInput) => Promise<void>;
  plan: DuesPlan;
  categories: readonly FinanceCategory[];
  /** Date key of the period the payment settles. */
  settlesDate: string;
  /** The gym's zone: the payment is dated on the gym's today. */
  timeZone?: string | null;
}

interface PaymentFields {
  categoryId: string;
  amountText: string;
  paidOn: string;
}

interface FieldErrors {
  category?: string;
  amount?: string;
  date?: string;
}

/** The day as the user's language writes dates; read as local midnight so it never shifts. */
function localDateText(dateKey: string, locale: string): string {
  const [year, month, day] = dateKey.split("-").map(Number);
  const date = new Date(year, month - 1, day);
  return Number.isNaN(date.getTime()) ? dateKey : date.toLocaleDateString(locale);
}

export function RegisterDuesPaymentModal(props: RegisterDuesPaymentModalProps) {
  // Each opening starts a fresh dialog: nothing typed, refused or still saving from the last one shows.
  return props.open ? <RegisterDuesPaymentDialog {...props} /> : null;
}

function RegisterDuesPaymentDialog({ onClose, onSubmit, plan, categories, settlesDate, timeZone }: RegisterDuesPaymentModalProps) {
  const { t, i18n } = useAppTranslation();
  const formId = useId();
  const defaultCategoryId = defaultMembershipCategoryId(categories);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [submitError, setSubmitError] = useState<string | null>(null);
  const { submitting, submit: run } = useGuardedSubmit((error) => {
    const key = duesPaymentRefusalKey(error);
    setSubmitError(key ? t(key) : toUserMessage(error));
  });
  const { fields, edit } = useDialogFields<PaymentFields>(
    [plan.id, plan.amount].join("|"),
    [defaultCategoryId, timeZone ?? ""].join("|"),
    submitting,
    () => ({ categoryId: defaultCategoryId, amountText: amountInputText(plan.amount, localeTag(i18n.language)), paidOn: todayInTimeZone(timeZone, Date.now()) }),
    () => {
      setFieldErrors({});
      setSubmitError(null);
    },
  );
  const { categoryId, amountText, paidOn } = fields;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setSubmitError(null);
    const reading = readAmount(amountText);
    const errors: FieldErrors = {};
    if (categoryId === "") errors.category = t("clients.dues.categoryRequired");
    if (!reading.ok) errors.amount = amountRefusalMessage(reading.refusal, t, "clients.dues.invalidAmount", localeTag(i18n.language));
    if (paidOn === "") errors.date = t("finances.transaction.dateRequired");
    setFieldErrors(errors);
    if (!reading.ok || errors.category || errors.amount || errors.date) return;
    const amount = reading.value;

    run(() => onSubmit({ categoryId, amount, transactionDate: paidOn }), onClose);
  };

  const choices = duesPaymentCategories(categories);

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t("clients.dues.registerTitle")}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={submitting}>
            {t("common.cancel")}
          </Button>
          <Button type="submit" form={formId} loading={submitting}>
            {t("clients.dues.registerConfirm")}
          </Button>
        </>
      }
    >
      <form id={formId} onSubmit={submit} noValidate className="flex flex-col gap-4">
        <p className="text-sm text-text-secondary">
          {t("clients.dues.registerHint", { date: localDateText(settlesDate, localeTag(i18n.language)) })}
        </p>
        <Select
          label={t("clients.dues.category")}
          value={categoryId}
          placeholder={choices.length === 0 ? "—" : undefined}
          error={fieldErrors.category}
          options={choices.map((category) => ({ value: category.id, label: financeCategoryLabel(category, t) }))}
          onChange={(event) => {
            edit({ categoryId: event.target.value });
            setFieldErrors((current) => ({ ...current, category: undefined }));
          }}
        />
        <div className="grid grid-cols-2 gap-3">
          <MoneyInput
            label={t("clients.dues.amount")}
            currency={plan.currency}
            value={amountText}
            error={fieldErrors.amount}
            onChange={(text) => {
              edit({ amountText: text });
              setFieldErrors((current) => ({ ...current, amount: undefined }));
            }}
          />
          <Input
            label={t("clients.dues.paidOn")}
            type="date"
            value={paidOn}
            error={fieldErrors.date}
            onChange={(event) => {
              edit({ paidOn: event.target.value });
              setFieldErrors((current) => ({ ...current, date: undefined }));
            }}
          />
        </div>
        {submitError && (
          <p role="alert" className="text-sm text-danger-fg">
            {submitError}
          </p>
        )}
      </form>
    </Modal>
  );
}
