/** The dialog that creates or edits a member's dues plan, optionally with its first payment. */
import { useId, useState, type FormEvent } from "react";
import { Button, Input, Modal, Select } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { useDialogFields } from "../../components/useDialogFields";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors";
import { todayInTimeZone } from "../../lib/format";
import { amountRefusalMessage } from "../../lib/money/amountMessage";
import { isListedCurrencyCode } from "../../lib/money/currencyCode";
import { defaultMembershipCategoryId } from "../finances/financeCategories";
import type { FinanceCategory } from "../finances/financeModel";
import { DEFAULT_DUES_PERIOD, DUES_PERIODS, isDuesPeriod, type DuesPeriod, type DuesPlan } from "./duesArithmetic";
import type { DuesPlanInput } from "./memberStore";
import { MoneyInput } from "../../components/MoneyInput";
import { saveEdit } from "../../lib/forms/formChanges";
import { amountInputText, readEditedAmount } from "../../lib/money/parseAmount";

export interface DuesPlanModalProps {
  open: boolean;
  onClose: () => void;
  /**
   * The category id is the first payment's, or null when none is to be recorded; `firstPaymentAsked`
   * says whether the user left the first payment on, so a plan saved without it can say so.
   */
  onSubmit: (input: DuesPlanInput, firstPaymentCategoryId: string | null, firstPaymentAsked: boolean) => Promise<void>;
  /** Saves an edit of `plan`: only the fields the user changed, never called when none changed. */
  onSaveChanges?: (changes: Partial<DuesPlanInput>) => Promise<void>;
  plan: DuesPlan | null;
  defaultCurrency: string;
  categories: readonly FinanceCategory[];
  /** The gym's zone: a new plan starts on the gym's today. */
  timeZone?: string | null;
}

interface FieldErrors {
  amount?: string;
  currency?: string;
  cycleStart?: string;
}

/** The stored values the form shows: a reload that hands over an equal plan changes nothing. */
function planIdentity(plan: DuesPlan | null): string {
  return plan ? [plan.id, plan.amount, plan.currency, plan.period, plan.cycleStart].join("|") : "";
}

const PLAN_REFUSAL_KEYS: Partial<Record<string, string>> = {
  dues_cycle_start_after_paid_through: "clients.dues.cycleStartAfterPaid",
  dues_plan_removal_syncing: "clients.dues.removalSyncing",
};

const CURRENCY_LENGTH = 3;

interface PlanFields {
  amountText: string;
  currency: string;
  period: DuesPeriod;
  cycleStart: string;
}

function planInput(plan: DuesPlan | null): DuesPlanInput | null {
  return plan ? { amount: plan.amount, currency: plan.currency, period: plan.period, cycleStart: plan.cycleStart } : null;
}

function planFields(plan: DuesPlan | null, defaultCurrency: string, timeZone: string | null | undefined, locale: string): PlanFields {
  if (plan) return { amountText: amountInputText(plan.amount, locale), currency: plan.currency, period: plan.period, cycleStart: plan.cycleStart };
  return { amountText: "", currency: defaultCurrency, period: DEFAULT_DUES_PERIOD, cycleStart: todayInTimeZone(timeZone, Date.now()) };
}

export function DuesPlanModal(props: DuesPlanModalProps) {
  // Each opening starts a fresh dialog: nothing typed, refused or still saving from the last one shows.
  return props.open ? <DuesPlanDialog {...props} /> : null;
}

function DuesPlanDialog({ onClose, onSubmit, onSaveChanges, plan, defaultCurrency, categories, timeZone }: DuesPlanModalProps) {
  const { t, i18n } = useAppTranslation();
  const formId = useId();
  const checkboxId = useId();
  const [recordFirstPayment, setRecordFirstPayment] = useState(true);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [submitError, setSubmitError] = useState<string | null>(null);
  const { submitting, submit: run } = useGuardedSubmit((error) => {
    const message = error instanceof Error ? error.message : "";
    const key = PLAN_REFUSAL_KEYS[message];
    setSubmitError(key ? t(key) : toUserMessage(error));
  });
  // The values an edit is judged against, as the dialog opened: another device's change pulled meanwhile stands.
  const [opened, setOpened] = useState(() => planInput(plan));
  const [seenPlan, setSeenPlan] = useState(planIdentity(plan));
  // A new plan takes the gym's currency and today, which may arrive after the dialog opened; another device's
  // change of the plan shows in the fields left alone, and what was typed stays.
  const { fields, edit: change, edited } = useDialogFields(
    plan?.id ?? "",
    [defaultCurrency, timeZone ?? "", planIdentity(plan)].join("|"),
    submitting,
    () => planFields(plan, defaultCurrency, timeZone, localeTag(i18n.language)),
    () => {
      setOpened(planInput(plan));
      setSeenPlan(planIdentity(plan));
      setRecordFirstPayment(true);
      setFieldErrors({});
      setSubmitError(null);
    },
  );
  const { amountText, currency, period, cycleStart } = fields;
  if (seenPlan !== planIdentity(plan)) {
    setSeenPlan(planIdentity(plan));
    // The same plan changed elsewhere: the fields left alone are judged against its new values.
    if (plan && opened && !submitting && seenPlan.split("|")[0] === plan.id) {
      const stored = planInput(plan) as DuesPlanInput;
      const typed = (field: keyof PlanFields) => edited.has(field);
      setOpened({
        amount: typed("amountText") ? opened.amount : stored.amount,
        currency: typed("currency") ? opened.currency : stored.currency,
        period: typed("period") ? opened.period : stored.period,
        cycleStart: typed("cycleStart") ? opened.cycleStart : stored.cycleStart,
      });
    }
  }

  const editing = plan !== null;
  const defaultCategoryId = defaultMembershipCategoryId(categories);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setSubmitError(null);
    const reading = readEditedAmount(amountText, plan?.amount);
    const code = currency.toUpperCase();
    const errors: FieldErrors = {};
    if (!reading.ok) errors.amount = amountRefusalMessage(reading.refusal, t, "clients.dues.invalidAmount", localeTag(i18n.language));
    if (!isListedCurrencyCode(code)) errors.currency = t("money.currencyInvalid");
    if (cycleStart === "") errors.cycleStart = t("clients.dues.cycleStartRequired");
    setFieldErrors(errors);
    if (!reading.ok || errors.amount || errors.currency || errors.cycleStart) return;
    const amount = reading.value;

    const input = { amount, currency: code, period, cycleStart };
    if (opened) {
      saveEdit(opened, input, onSaveChanges, run, onClose);
      return;
    }
    const firstPaymentAsked = !editing && recordFirstPayment;
    const categoryId = firstPaymentAsked && defaultCategoryId !== "" ? defaultCategoryId : null;
    run(() => onSubmit(input, categoryId, firstPaymentAsked), onClose);
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t(editing ? "clients.dues.editTitle" : "clients.dues.createTitle")}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={submitting}>
            {t("common.cancel")}
          </Button>
          <Button type="submit" form={formId} loading={submitting}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form id={formId} onSubmit={submit} noValidate className="flex flex-col gap-4">
        <div className="grid grid-cols-[1fr_8rem] gap-3">
          <MoneyInput
            label={t("clients.dues.amount")}
            currency={currency}
            value={amountText}
            error={fieldErrors.amount}
            onChange={(text) => {
              change({ amountText: text });
              setFieldErrors((current) => ({ ...current, amount: undefined }));
            }}
          />
          <Input
            label={t("clients.dues.currency")}
            value={currency}
            maxLength={CURRENCY_LENGTH}
            autoComplete="off"
            error={fieldErrors.currency}
            onChange={(event) => {
              change({ currency: event.target.value.toUpperCase().slice(0, CURRENCY_LENGTH) });
              setFieldErrors((current) => ({ ...current, currency: undefined }));
            }}
          />
        </div>
        <Select
          label={t("clients.dues.period")}
          value={period}
          options={DUES_PERIODS.map((value) => ({ value, label: t(`clients.dues.periods.${value}`) }))}
          onChange={(event) => {
            const next = event.target.value;
            if (isDuesPeriod(next)) change({ period: next });
          }}
        />
        <div className="flex flex-col gap-1.5">
          <Input
            label={t("clients.dues.cycleStart")}
            type="date"
            value={cycleStart}
            error={fieldErrors.cycleStart}
            onChange={(event) => {
              change({ cycleStart: event.target.value });
              setFieldErrors((current) => ({ ...current, cycleStart: undefined }));
            }}
          />
          <p className="text-xs text-text-muted">{t("clients.dues.cycleStartHint")}</p>
        </div>
        {!editing && (
          <div className="flex items-start gap-3">
            <input
              id={checkboxId}
              type="checkbox"
              className="mt-0.5 h-4 w-4 accent-[var(--color-primary)]"
              checked={recordFirstPayment && defaultCategoryId !== ""}
              disabled={defaultCategoryId === "" || submitting}
              onChange={(event) => setRecordFirstPayment(event.target.checked)}
            />
            <div className="flex flex-col gap-0.5">
              <label htmlFor={checkboxId} className="text-sm font-medium text-text">
                {t("clients.dues.recordFirstPayment")}
              </label>
              <p className="text-xs text-text-muted">
                {t(defaultCategoryId !== "" ? "clients.dues.recordFirstPaymentHint" : "clients.dues.recordFirstPaymentNoCategory")}
              </p>
            </div>
          </div>
        )}
        {submitError && (
          <p role="alert" className="text-sm text-danger-fg">
            {submitError}
          </p>
        )}
      </form>
    </Modal>
  );
}
