import { useEffect, useMemo, useState, type FormEvent } from "react";
import { Button, Input, Modal, Select, Textarea, labelWithCurrency, type SelectOption } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors/toUserMessage";
import { localeTag } from "../../i18n";
import { financeCategoryLabel } from "./financeCategories";
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction, TransactionInput } from "./financeModel";
import {
  categoryChoices,
  categoryTakesMember,
  effectiveType,
  initialDraft,
  normalizeCurrencyTyping,
  readDraft,
  type TransactionDraft,
  type TransactionField,
  type TransactionFieldErrors,
} from "./transactionRules";

export { defaultMembershipCategoryId } from "./financeCategories";

export interface TransactionModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** A rejection keeps the dialog open with the error shown. */
  onSubmit: (input: TransactionInput) => Promise<void>;
  lockedType?: FinanceCategoryType;
  categories: readonly FinanceCategory[];
  initial?: FinanceTransaction;
  clientOptions: readonly SelectOption[];
  presetClientId?: string;
  defaultCurrency?: string;
  /** The gym's zone: a new entry is dated on the gym's today. */
  timeZone?: string | null;
}

function titleKey(editing: boolean, preset: boolean, type: FinanceCategoryType | undefined): string {
  if (editing) return "finances.transaction.editTitle";
  if (preset) return "finances.transaction.registerPaymentTitle";
  if (type === "income") return "finances.transaction.createIncomeTitle";
  if (type === "expense") return "finances.transaction.createExpenseTitle";
  return "finances.transaction.createTitle";
}

export function TransactionModal({
  isOpen,
  onClose,
  onSubmit,
  lockedType,
  categories,
  initial,
  clientOptions,
  presetClientId,
  defaultCurrency = "USD",
  timeZone,
}: TransactionModalProps) {
  const { t, i18n } = useAppTranslation();
  const type = effectiveType(lockedType, initial, categories);
  const keptCategoryId = initial?.categoryId;
  const options = useMemo(() => categoryChoices(categories, type, keptCategoryId), [categories, type, keptCategoryId]);
  const [draft, setDraft] = useState<TransactionDraft>(() =>
    initialDraft({ initial, options, categories, presetClientId, defaultCurrency, timeZone }),
  );
  const [errors, setErrors] = useState<TransactionFieldErrors>({});
  const [submitError, setSubmitError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    if (!isOpen) return;
    setDraft(initialDraft({ initial, options, categories, presetClientId, defaultCurrency, timeZone }));
    setErrors({});
    setSubmitError(null);
    // Only opening resets the form: a reload of the categories while it is open keeps what was typed.
  }, [isOpen, initial, presetClientId, defaultCurrency, timeZone]);

  useEffect(() => {
    if (!isOpen || draft.categoryId !== "") return;
    const fallback = initialDraft({ options, categories, presetClientId, defaultCurrency }).categoryId;
    if (fallback !== "") setDraft((current) => (current.categoryId === "" ? { ...current, categoryId: fallback } : current));
  }, [isOpen, draft.categoryId, options, categories, presetClientId, defaultCurrency]);

  const change = (patch: Partial<TransactionDraft>, field?: TransactionField) => {
    setDraft((current) => ({ ...current, ...patch }));
    if (field) setErrors((current) => ({ ...current, [field]: undefined }));
  };

  const chosenCategory = categories.find((category) => category.id === draft.categoryId);
  const showMemberSelect = !presetClientId && categoryTakesMember(chosenCategory) && clientOptions.length > 0;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    const outcome = readDraft(draft, categories, presetClientId, t, localeTag(i18n.language));
    if (outcome.kind === "invalid") {
      setErrors(outcome.errors);
      return;
    }
    setSubmitting(true);
    setSubmitError(null);
    try {
      await onSubmit(outcome.input);
      onClose();
    } catch (failure) {
      setSubmitError(toUserMessage(failure));
    } finally {
      setSubmitting(false);
    }
  };

  const categoryOptions: SelectOption[] = options.map((category) => ({
    value: category.id,
    label: financeCategoryLabel(category, t),
  }));

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      title={t(titleKey(Boolean(initial), Boolean(presetClientId), type))}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={submitting}>
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void submit()} loading={submitting}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate>
        {presetClientId && <p className="text-sm text-text-secondary">{t("finances.transaction.registerPaymentHint")}</p>}
        <Select
          label={t("finances.transaction.category")}
          options={categoryOptions}
          placeholder={categoryOptions.length === 0 ? "—" : undefined}
          value={draft.categoryId}
          error={errors.categoryId}
          onChange={(event) => change({ categoryId: event.target.value }, "categoryId")}
        />
        <div className="grid grid-cols-[1fr_7rem] gap-3">
          <Input
            label={labelWithCurrency(t("finances.transaction.amount"), draft.currency)}
            inputMode="decimal"
            value={draft.amountText}
            error={errors.amountText}
            onChange={(event) => change({ amountText: event.target.value }, "amountText")}
          />
          <Input
            label={t("finances.transaction.currency")}
            maxLength={3}
            value={draft.currency}
            error={errors.currency}
            clearable={false}
            onChange={(event) => change({ currency: normalizeCurrencyTyping(event.target.value) }, "currency")}
          />
        </div>
        <Input
          label={t("finances.transaction.date")}
          type="date"
          value={draft.transactionDate}
          error={errors.transactionDate}
          onChange={(event) => change({ transactionDate: event.target.value }, "transactionDate")}
        />
        {showMemberSelect && (
          <Select
            label={t("finances.transaction.client")}
            options={[{ value: "", label: t("finances.transaction.noClient") }, ...clientOptions]}
            value={draft.clientId}
            onChange={(event) => change({ clientId: event.target.value })}
          />
        )}
        <Textarea
          label={t("finances.transaction.description")}
          value={draft.description}
          onChange={(event) => change({ description: event.target.value })}
        />
        {submitError && (
          <p role="alert" className="text-sm text-danger-fg">
            {submitError}
          </p>
        )}
      </form>
    </Modal>
  );
}
