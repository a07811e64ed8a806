/** The income or expense entry dialog: records a new entry or edits one. */
import { useMemo, useState, type FormEvent } from "react";
import { Button, Input, Modal, MoneyInput, Select, Textarea, type SelectOption } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { useDialogFields } from "../../components/useDialogFields";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors/toUserMessage";
import { localeTag } from "../../i18n";
import { saveEdit } from "../../lib/forms/formChanges";
import { financeCategoryLabel } from "./financeCategories";
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction, TransactionInput } from "./financeModel";
import {
  categoryChoices,
  categoryTakesMember,
  effectiveType,
  initialDraft,
  normalizeCurrencyTyping,
  presetPaymentCategoryId,
  readDraft,
  transactionInput,
  type TransactionDraft,
  type TransactionField,
  type TransactionFieldErrors,
} from "./transactionRules";

export { defaultMembershipCategoryId } from "./financeCategories";

export interface TransactionModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** Records a new entry; a rejection keeps the dialog open with the error shown. */
  onSubmit: (input: TransactionInput) => Promise<void>;
  /** Saves an edit of `initial`: only the fields the user changed, never called when none changed. */
  onSaveChanges?: (changes: Partial<TransactionInput>) => Promise<void>;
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

/** The stored values of the edited entry the form starts from; a reload of equal values keeps what was typed. */
function entryIdentity(entry: FinanceTransaction | undefined): string {
  return entry
    ? JSON.stringify([entry.id, entry.categoryId, entry.amount, entry.currency, entry.description, entry.clientId, entry.transactionDate])
    : "";
}

export function TransactionModal(props: TransactionModalProps) {
  // Each opening starts a fresh dialog: nothing typed, refused or still saving from the last one shows.
  return props.isOpen ? <TransactionDialog {...props} /> : null;
}

function TransactionDialog({
  onClose,
  onSubmit,
  onSaveChanges,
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
  const [errors, setErrors] = useState<TransactionFieldErrors>({});
  const [submitError, setSubmitError] = useState<string | null>(null);
  const { submitting, submit: run } = useGuardedSubmit((failure) => setSubmitError(toUserMessage(failure)));
  // The values an edit is judged against, as the dialog opened: another device's change pulled meanwhile stands.
  const [opened, setOpened] = useState(() => (initial ? transactionInput(initial) : null));

  // Another entry or member starts again; categories, currency and zone that arrive later fill only what was not edited.
  const { fields: draft, edit } = useDialogFields<TransactionDraft>(
    [entryIdentity(initial), presetClientId ?? ""].join("|"),
    [options.map((category) => category.id).join(","), presetPaymentCategoryId(categories), defaultCurrency, timeZone ?? ""].join("|"),
    submitting,
    () => initialDraft({ initial, options, categories, presetClientId, defaultCurrency, timeZone }),
    () => {
      setOpened(initial ? transactionInput(initial) : null);
      setErrors({});
      setSubmitError(null);
    },
  );

  const change = (patch: Partial<TransactionDraft>, field?: TransactionField) => {
    edit(patch);
    if (field) setErrors((current) => ({ ...current, [field]: undefined }));
  };

  const chosenCategory = categories.find((category) => category.id === draft.categoryId);
  const showMemberSelect = !presetClientId && categoryTakesMember(chosenCategory) && clientOptions.length > 0;

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const outcome = readDraft(draft, categories, presetClientId, t, localeTag(i18n.language));
    if (outcome.kind === "invalid") {
      setErrors(outcome.errors);
      return;
    }
    setSubmitError(null);
    if (!opened) {
      run(() => onSubmit(outcome.input), onClose);
      return;
    }
    saveEdit(opened, outcome.input, onSaveChanges, run, onClose);
  };

  const categoryOptions: SelectOption[] = options.map((category) => ({
    value: category.id,
    label: financeCategoryLabel(category, t),
  }));

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t(titleKey(Boolean(initial), Boolean(presetClientId), type))}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={submitting}>
            {t("common.cancel")}
          </Button>
          <Button onClick={() => submit()} loading={submitting}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={submit} noValidate>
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
          <MoneyInput
            label={t("finances.transaction.amount")}
            currency={draft.currency}
            value={draft.amountText}
            error={errors.amountText}
            onChange={(text) => change({ amountText: text }, "amountText")}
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
