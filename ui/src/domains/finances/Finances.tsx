import { useCallback, useEffect, useMemo, useState } from "react";
import { ArrowDownCircle, ArrowUpCircle, Download, Pencil, Settings, Trash2, Wallet } from "lucide-react";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  Select,
  Skeleton,
  Table,
  TruncatedText,
  dateSortValue,
  type SelectOption,
  type TableColumn,
} from "../../components";
import { useAuthStore } from "../../session/authStore";
import { useGymStore } from "../../session/gym/gymStore";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { csvFileName, localDateStamp } from "../../lib/csv/csvFileName";
import { saveCsv } from "../../lib/csv/saveCsv";
import { toUserMessage } from "../../errors/toUserMessage";
import { showUndoToast, useToast } from "../../components/toasts";
import { readFinanceMembers } from "./financeMembers";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { CategoryManagerModal } from "./CategoryManagerModal";
import { financeCategoryLabel } from "./financeCategories";
import { formatDirectedTotal, formatEntryAmount, formatEntryDay, formatOtherCurrencies, formatSignedTotal, totalSign } from "./financeFormat";
import type { FinanceCategory, FinanceCategoryType, FinanceTransaction, TransactionInput } from "./financeModel";
import { financesCsvFileBase } from "./financesExport";
import { buildFinancesCsv } from "./financesCsv";
import { useFinanceStore } from "./financeStore";
import { MonthSwitcher } from "./MonthSwitcher";
import { effectiveCategoryFilter, memberNames, shownRows, type CategoryFilter, type MemberProfile, type TypeFilter } from "./shownRows";
import { TransactionModal } from "./TransactionModal";
import { useFinanceTracker } from "./useFinanceTracker";

type DialogState =
  | { kind: "closed" }
  | { kind: "create"; type: FinanceCategoryType }
  | { kind: "edit"; entry: FinanceTransaction };

const INCOME_TEXT = "text-success-on-subtle";
const EXPENSE_TEXT = "text-danger-fg";
const BALANCE_TEXT: Record<-1 | 0 | 1, string> = { [-1]: EXPENSE_TEXT, 0: "", 1: INCOME_TEXT };

export default function Finances() {
  const gym = useGymStore((state) => state.gym);
  if (!gym) return null;
  return <FinancesForGym gymId={gym.id} gymName={gym.name} gymCurrency={gym.currency || "USD"} gymTimeZone={gym.timezone} />;
}

interface FinancesForGymProps {
  gymId: string;
  gymName: string;
  gymCurrency: string;
  gymTimeZone?: string | null;
}

function FinancesForGym({ gymId, gymName, gymCurrency, gymTimeZone }: FinancesForGymProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const toast = useToast();
  const profileId = useAuthStore((state) => state.profile?.id);

  const transactions = useFinanceStore((state) => state.transactions);
  const categories = useFinanceStore((state) => state.categories);
  const currentMonth = useFinanceStore((state) => state.currentMonth);
  const loading = useFinanceStore((state) => state.loading);
  const storeError = useFinanceStore((state) => state.error);
  const store = useFinanceStore((state) => state);
  const [members, setMembers] = useState<MemberProfile[]>([]);

  const [dialog, setDialog] = useState<DialogState>({ kind: "closed" });
  const [managerOpen, setManagerOpen] = useState(false);
  const [categoryFilter, setCategoryFilter] = useState<CategoryFilter>("all");
  const [typeFilter, setTypeFilter] = useState<TypeFilter>("all");
  const [ready, setReady] = useState(false);

  const { loadCategories, loadTransactions, showGymMonth } = store;
  useEffect(() => {
    showGymMonth(gymTimeZone);
  }, [showGymMonth, gymTimeZone]);

  useEffect(() => {
    let current = true;
    const loadMembers = readFinanceMembers(gymId).then((list) => {
      if (current) setMembers(list);
    });
    void Promise.allSettled([loadCategories(gymId), loadTransactions(gymId, currentMonth), loadMembers]).then(() => {
      if (current) setReady(true);
    });
    return () => {
      current = false;
    };
  }, [gymId, currentMonth, loadCategories, loadTransactions]);

  // Entries written or removed by the sync (a refused dues payment, another device's entry) show at once.
  useAfterEachSync(async () => {
    await loadTransactions(gymId, currentMonth);
    setMembers(await readFinanceMembers(gymId));
  }, "[finances]");

  const onRecord = useCallback(
    async (input: TransactionInput) => {
      if (!profileId) throw new Error("no session");
      await store.recordTransaction(gymId, profileId, input);
    },
    [store, gymId, profileId],
  );
  const tracker = useFinanceTracker({
    transactions,
    categories,
    currentMonth,
    currency: gymCurrency,
    onRecord,
    onUpdate: store.updateTransaction,
    onDelete: store.deleteTransaction,
  });

  const categoriesById = useMemo(() => new Map(categories.map((category) => [category.id, category])), [categories]);
  const names = useMemo(() => memberNames(members), [members]);
  const rows = useMemo(
    () => shownRows(tracker.filteredTransactions, categories, categoryFilter, typeFilter),
    [tracker.filteredTransactions, categories, categoryFilter, typeFilter],
  );
  const memberText = (clientId: string) => names.get(clientId) ?? t("finances.formerClient");
  const clientOptions: SelectOption[] = useMemo(
    () => members.map((member) => ({ value: member.id, label: member.fullName || member.email })),
    [members],
  );

  const bannerText = storeError ?? (tracker.error ? toUserMessage(tracker.error) : null);

  const remove = async (entry: FinanceTransaction) => {
    try {
      const handle = await tracker.remove(entry.id);
      showUndoToast({
        toast,
        message: t("finances.delete.deleted"),
        undoLabel: t("common.undo"),
        expiredMessage: t("common.undoExpired"),
        handle,
      });
    } catch (failure) {
      toast.error(toUserMessage(failure));
    }
  };

  const exportRows = async () => {
    const text = buildFinancesCsv(rows, { t, categories, memberName: memberText });
    const fileName = csvFileName(financesCsvFileBase(gymName, t("export.files.finances"), currentMonth), localDateStamp());
    try {
      if ((await saveCsv(text, fileName)) === "saved") toast.success(t("export.done"));
    } catch (failure) {
      console.error("[finances] export failed:", failure);
      toast.error(t("export.failed"));
    }
  };

  const saveEntryChanges = async (changes: Partial<TransactionInput>) => {
    if (dialog.kind === "edit") await tracker.update(dialog.entry.id, changes);
  };

  // An archived category stays a filter choice for the months whose entries still use it.
  const usedCategoryIds = new Set(tracker.filteredTransactions.map((entry) => entry.categoryId));
  const liveCategories = categories.filter((category) => !category.archived || usedCategoryIds.has(category.id));
  const categoryFilterOptions: SelectOption[] = [
    { value: "all", label: t("finances.filters.allCategories") },
    ...liveCategories.map((category) => ({ value: category.id, label: financeCategoryLabel(category, t) })),
  ];

  const categoryText = (entry: FinanceTransaction) => {
    const category = categoriesById.get(entry.categoryId);
    return category ? financeCategoryLabel(category, t) : null;
  };
  const clientText = (entry: FinanceTransaction) => (entry.clientId ? memberText(entry.clientId) : "—");

  const columns: TableColumn<FinanceTransaction>[] = [
    {
      key: "date",
      header: t("finances.columns.date"),
      render: (entry) => formatEntryDay(entry.transactionDate, locale),
      sortValue: (entry) => dateSortValue(entry.transactionDate),
      className: "whitespace-nowrap",
    },
    {
      key: "category",
      header: t("finances.columns.category"),
      render: (entry) => <CategoryCell category={categoriesById.get(entry.categoryId)} entry={entry} />,
      sortValue: categoryText,
      onlyWhenWide: true,
    },
    {
      key: "description",
      header: t("finances.columns.description"),
      render: (entry) => (
        <>
          {entry.description ? <TruncatedText text={entry.description} lines={2} /> : "—"}
          {/* A narrow table leaves the category column out and shows it here. */}
          {categoriesById.has(entry.categoryId) && (
            <span data-narrow-only="" className="mt-1 block @4xl:hidden">
              <CategoryCell category={categoriesById.get(entry.categoryId)} entry={entry} />
            </span>
          )}
        </>
      ),
      sortValue: (entry) => entry.description,
      truncate: true,
      names: "text",
    },
    {
      key: "client",
      header: t("finances.columns.client"),
      render: (entry) => <TruncatedText text={clientText(entry)} lines={2} />,
      sortValue: clientText,
      truncate: true,
      names: "text",
    },
    {
      key: "amount",
      header: t("finances.columns.amount"),
      render: (entry) => <AmountCell entry={entry} type={categoriesById.get(entry.categoryId)?.type} locale={locale} />,
      sortValue: (entry) => entry.amount,
    },
    {
      key: "actions",
      header: t("finances.columns.actions"),
      // Free text gives way instead (description, client): a column pinned over the others hid the amount.
      className: "whitespace-nowrap",
      render: (entry) => (
        <div className="flex gap-1">
          <Button
            variant="ghost"
            size="sm"
            className="px-1.5!"
            aria-label={t("common.edit")}
            title={t("common.edit")}
            icon={<Pencil className="h-4 w-4" aria-hidden="true" />}
            onClick={() => setDialog({ kind: "edit", entry })}
          />
          <Button
            variant="dangerGhost"
            size="sm"
            className="px-1.5!"
            aria-label={t("common.delete")}
            title={t("common.delete")}
            icon={<Trash2 className="h-4 w-4" aria-hidden="true" />}
            onClick={() => void remove(entry)}
          />
        </div>
      ),
    },
  ];

  const openIncome = () => setDialog({ kind: "create", type: "income" });
  const showEmpty = ready && !loading && rows.length === 0;

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t("finances.title")}</h1>
          <p className="text-sm text-text-secondary">{t("finances.subtitle")}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <MonthSwitcher value={currentMonth} onChange={store.setCurrentMonth} timeZone={gymTimeZone} />
          <span title={rows.length === 0 ? t("export.nothing") : undefined}>
            <Button
              variant="outline"
              disabled={rows.length === 0}
              icon={<Download className="h-4 w-4" aria-hidden="true" />}
              onClick={() => void exportRows()}
            >
              {t("export.cta")}
            </Button>
          </span>
          <Button
            variant="outline"
            icon={<Settings className="h-4 w-4" aria-hidden="true" />}
            onClick={() => setManagerOpen(true)}
          >
            {t("finances.manageCategoriesCta")}
          </Button>
          <Button icon={<ArrowUpCircle className="h-4 w-4" aria-hidden="true" />} onClick={openIncome}>
            {t("finances.recordIncomeCta")}
          </Button>
          <Button
            variant="danger"
            icon={<ArrowDownCircle className="h-4 w-4" aria-hidden="true" />}
            onClick={() => setDialog({ kind: "create", type: "expense" })}
          >
            {t("finances.recordExpenseCta")}
          </Button>
        </div>
      </header>

      {bannerText && (
        <div role="alert" className="rounded-lg border border-danger/40 bg-danger/10 px-4 py-3 text-sm text-danger-fg">
          {bannerText}
        </div>
      )}

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <SummaryCard label={t("finances.summary.income")} ready={ready} className={INCOME_TEXT}>
          {formatDirectedTotal(tracker.totalIncome, "+", gymCurrency, locale)}
        </SummaryCard>
        <SummaryCard label={t("finances.summary.expense")} ready={ready} className={EXPENSE_TEXT}>
          {formatDirectedTotal(tracker.totalExpense, "-", gymCurrency, locale)}
        </SummaryCard>
        <SummaryCard label={t("finances.summary.balance")} ready={ready} className={BALANCE_TEXT[totalSign(tracker.balance)]}>
          {formatSignedTotal(tracker.balance, gymCurrency, locale)}
        </SummaryCard>
      </div>
      {ready && tracker.otherCurrencies.length > 0 && (
        <p className="text-sm text-text-secondary" data-testid="finances-other-currencies">
          {t("money.otherCurrencies", { amounts: formatOtherCurrencies(tracker.otherCurrencies, locale) })}
        </p>
      )}

      <Card>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <Select
            label={t("finances.filters.categoryLabel")}
            options={categoryFilterOptions}
            value={effectiveCategoryFilter(categoryFilter, categories, tracker.filteredTransactions)}
            onChange={(event) => setCategoryFilter(event.target.value)}
          />
          <Select
            label={t("finances.filters.typeLabel")}
            options={[
              { value: "all", label: t("finances.filters.allTypes") },
              { value: "income", label: t("finances.types.income") },
              { value: "expense", label: t("finances.types.expense") },
            ]}
            value={typeFilter}
            onChange={(event) => setTypeFilter(event.target.value as TypeFilter)}
          />
        </div>
      </Card>

      {showEmpty ? (
        <Card>
          <EmptyState
            icon={Wallet}
            title={t("finances.empty.title")}
            description={t("finances.empty.description")}
            action={{ label: t("finances.recordIncomeCta"), onClick: openIncome }}
          />
        </Card>
      ) : (
        <Table
          columns={columns}
          data={rows}
          keyExtractor={(entry) => entry.id}
          emptyMessage={t("finances.empty.title")}
          isLoading={loading || !ready}
        />
      )}

      <TransactionModal
        isOpen={dialog.kind !== "closed"}
        onClose={() => setDialog({ kind: "closed" })}
        onSubmit={tracker.record}
        onSaveChanges={saveEntryChanges}
        lockedType={dialog.kind === "create" ? dialog.type : undefined}
        initial={dialog.kind === "edit" ? dialog.entry : undefined}
        categories={categories}
        clientOptions={clientOptions}
        defaultCurrency={gymCurrency}
        timeZone={gymTimeZone}
      />
      <CategoryManagerModal
        isOpen={managerOpen}
        onClose={() => setManagerOpen(false)}
        categories={categories}
        onCreate={(input) => store.createCategory(gymId, input)}
        onRename={store.renameCategory}
        onArchive={store.archiveCategory}
        onRestore={store.restoreCategory}
        onMove={store.moveCategory}
      />
    </div>
  );
}

function SummaryCard({ label, ready, className, children }: { label: string; ready: boolean; className: string; children: string }) {
  return (
    <Card>
      <p className="text-sm text-text-secondary">{label}</p>
      {ready ? (
        // A third of a narrow window holds a five-digit total only in the smaller type; a longer one breaks rather than leave the card.
        <div className="@container">
          <p className={`mt-1 text-xl font-semibold wrap-anywhere @[12rem]:text-2xl ${className}`} data-testid={`summary-${label}`}>
            {children}
          </p>
        </div>
      ) : (
        <Skeleton className="mt-2 h-8" />
      )}
    </Card>
  );
}

function CategoryCell({ category, entry }: { category: FinanceCategory | undefined; entry: FinanceTransaction }) {
  const { t } = useAppTranslation();
  if (!category) return "—";
  return (
    <span className="inline-flex flex-wrap items-center gap-1">
      <Badge variant={category.type === "income" ? "success" : "danger"}>{financeCategoryLabel(category, t)}</Badge>
      {entry.source === "dues" && <Badge>{t("finances.duesTag")}</Badge>}
      {entry.source === "services" && <Badge>{t("finances.servicesTag")}</Badge>}
    </span>
  );
}

function AmountCell({ entry, type, locale }: { entry: FinanceTransaction; type: FinanceCategoryType | undefined; locale: string }) {
  const colour = type === "income" ? INCOME_TEXT : type === "expense" ? EXPENSE_TEXT : "";
  return (
    <span className={`whitespace-nowrap font-medium ${colour}`}>
      {type === "expense" ? "-" : "+"}
      {formatEntryAmount(entry.amount, entry.currency, locale)}
    </span>
  );
}
