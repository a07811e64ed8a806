import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { Check, ChevronRight, Download, Search, UserPlus, Users, Wallet, X } from "lucide-react";
import { Button, Card, ConfirmModal, EmptyState, Input, RowActionButton, Select, StatusChip, Table, TruncatedText, UserAvatar, dateSortValue, type TableColumn } from "../../components";
import { useAuthStore } from "../../session/authStore";
import { useGymStore } from "../../session/gym/gymStore";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { buildMembersCsv } from "./membersCsv";
import { csvFileName, localDateStamp } from "../../lib/csv/csvFileName";
import { saveCsv } from "../../lib/csv/saveCsv";
import { toUserMessage } from "../../errors";
import { formatDateKey, todayInTimeZone } from "../../lib/format";
import { useToast } from "../../components/toasts";
import { financeStore, useFinanceStore } from "../finances/financeStore";
import {
  STATUS_FILTER_OPTIONS,
  clientDisplayName,
  clientStatusCounts,
  joinRequestErrorKey,
  membersListView,
  visibleClients,
} from "./clientList";
import { computeDues } from "./duesArithmetic";
import { formatDuesMoney } from "./duesMoney";
import { joinedDayKey } from "./joinedDay";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { clientStore, useClientStore, type ClientRow, type DuesPaymentInput } from "./memberStore";
import { clientOwedAmount, isPaymentStatus } from "./paymentState";
import { RegisterDuesPaymentModal } from "./RegisterDuesPaymentModal";
import { InviteClientModal } from "./InviteClientModal";
import { clientInviteRoles } from "../staff/gymInvite";
import { inviteStore } from "../staff/inviteStore";
import { PendingInvitesPanel } from "../staff/PendingInvitesPanel";
import { useDuesPaymentToast } from "./useDuesPaymentToast";

type JoinAnswer = "approve" | "reject";

function isOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

export default function Clients() {
  const { t, i18n } = useAppTranslation();
  const navigate = useNavigate();
  const toast = useToast();
  const showPaymentToast = useDuesPaymentToast();
  const gym = useGymStore((state) => state.gym);
  const profile = useAuthStore((state) => state.profile);
  const clients = useClientStore((state) => state.clients);
  const loading = useClientStore((state) => state.loading);
  const error = useClientStore((state) => state.error);
  const filter = useClientStore((state) => state.filter);
  const setFilter = useClientStore((state) => state.setFilter);
  const categories = useFinanceStore((state) => state.categories);

  const [booted, setBooted] = useState(false);
  const [rejecting, setRejecting] = useState<ClientRow | null>(null);
  const [paying, setPaying] = useState<ClientRow | null>(null);
  const [answeringId, setAnsweringId] = useState<string | null>(null);
  const [inviteOpen, setInviteOpen] = useState(false);

  const gymId = gym?.id ?? null;
  const locale = localeTag(i18n.language);
  const today = todayInTimeZone(gym?.timezone);

  useEffect(() => {
    if (!gymId) return;
    let current = true;
    setBooted(false);
    clientStore
      .getState()
      .loadClients(gymId)
      .catch(() => {
        // The store holds the translated error for the screen.
      })
      .finally(() => {
        if (current) setBooted(true);
      });
    financeStore
      .getState()
      .loadCategories(gymId)
      .catch((loadError: unknown) => console.warn("[clients] categories load failed:", loadError));
    void inviteStore.getState().loadInvites(gymId);
    return () => {
      current = false;
    };
  }, [gymId]);

  // Join requests and refused payments reach the mirror through the sync; the list follows it.
  useAfterEachSync(async () => {
    if (gymId) await clientStore.getState().loadClients(gymId);
  }, "[clients]");

  const visible = useMemo(() => visibleClients(clients, filter), [clients, filter]);
  const counts = useMemo(() => clientStatusCounts(clients, filter.search), [clients, filter.search]);

  if (!gym) return null;

  const view = membersListView({ booted, loading, visibleCount: visible.length, memberCount: clients.length, filter });

  const answer = async (row: ClientRow, kind: JoinAnswer) => {
    if (isOffline()) {
      toast.error(t("clients.approveNeedsConnection"));
      return;
    }
    const membershipId = row.membership.id;
    setAnsweringId(membershipId);
    try {
      const store = clientStore.getState();
      if (kind === "approve") await store.approveClient(gym.id, membershipId);
      else await store.rejectClient(gym.id, membershipId);
      setRejecting(null);
      const name = clientDisplayName(row.profile);
      toast.success(t(kind === "approve" ? "clients.approved" : "clients.rejected", { name }));
    } catch (answerError) {
      const key = joinRequestErrorKey(answerError);
      toast.error(key ? t(key) : toUserMessage(answerError));
    } finally {
      setAnsweringId(null);
    }
  };

  const registerPayment = async (row: ClientRow, payment: DuesPaymentInput) => {
    if (!profile) throw new Error("not authenticated");
    await clientStore.getState().registerDuesPayment(gym.id, profile.id, row.profile.id, payment);
    showPaymentToast({
      amount: payment.amount,
      currency: row.billing?.currency || gym.currency,
      transactionDate: payment.transactionDate,
    });
  };

  const exportCsv = async () => {
    try {
      const text = buildMembersCsv(visible, { t, timeZone: gym.timezone });
      const fileName = csvFileName(`${gym.name} ${t("export.files.members")}`, localDateStamp());
      if ((await saveCsv(text, fileName)) === "saved") toast.success(t("export.done"));
    } catch (exportError) {
      console.error("[clients] export failed:", exportError);
      toast.error(t("export.failed"));
    }
  };

  const owedLabel = (row: ClientRow): string | undefined => {
    const owed = clientOwedAmount(row, today);
    if (owed <= 0 || !row.billing) return undefined;
    return formatDuesMoney(owed, row.billing.currency, locale);
  };

  const rowActions = (row: ClientRow) => {
    if ((row.paymentStatus === "overdue" || row.paymentStatus === "dueToday") && row.billing) {
      return (
        <RowActionButton
          variant="outline"
          icon={<Wallet className="h-4 w-4" aria-hidden="true" />}
          label={t("clients.dues.register")}
          onClick={() => setPaying(row)}
        />
      );
    }
    if (row.paymentStatus === "pending") {
      const busy = answeringId !== null;
      return (
        <div className="flex gap-2">
          <RowActionButton
            icon={<Check className="h-4 w-4" aria-hidden="true" />}
            label={t("clients.approve")}
            loading={answeringId === row.membership.id}
            disabled={busy}
            onClick={() => void answer(row, "approve")}
          />
          <RowActionButton
            variant="dangerGhost"
            icon={<X className="h-4 w-4" aria-hidden="true" />}
            label={t("clients.reject")}
            disabled={busy}
            onClick={() => setRejecting(row)}
          />
        </div>
      );
    }
    return null;
  };

  const columns: TableColumn<ClientRow>[] = [
    {
      key: "name",
      header: t("clients.columns.name"),
      sortValue: (row) => clientDisplayName(row.profile),
      // A long e-mail gives way, so the row's actions stay in view on a narrow window; the name keeps its room.
      truncate: true,
      names: "withAvatar",
      render: (row) => (
        <div className="flex items-center gap-3">
          <UserAvatar profile={row.profile} size="sm" />
          <div className="min-w-0">
            <TruncatedText className="font-medium" text={clientDisplayName(row.profile)} lines={2} />
            {row.profile.fullName && <TruncatedText className="text-xs text-text-muted" text={row.profile.email} />}
          </div>
        </div>
      ),
    },
    {
      key: "status",
      header: t("clients.columns.status"),
      sortValue: (row) => t(`status.${row.paymentStatus}`),
      render: (row) => <StatusChip status={row.paymentStatus} owedLabel={owedLabel(row)} />,
    },
    {
      key: "joined",
      header: t("clients.columns.joinedAt"),
      sortValue: (row) => dateSortValue(row.membership.joinedAt),
      render: (row) => formatDateKey(joinedDayKey(row.membership.joinedAt, gym.timezone), locale),
    },
    {
      key: "actions",
      header: t("clients.columns.actions"),
      sortable: false,
      className: "whitespace-nowrap",
      render: (row) => (
        // Buttons here act on the row; they must not also open it.
        <div onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
          {rowActions(row)}
        </div>
      ),
    },
    {
      key: "open",
      header: "",
      sortable: false,
      className: "w-10",
      render: () => <ChevronRight className="h-4 w-4 text-text-muted" aria-hidden="true" />,
    },
  ];

  const statusOptions = STATUS_FILTER_OPTIONS.map((value) => ({
    value,
    label: `${t(value === "all" ? "clients.filters.all" : `status.${value}`)} (${counts[value]})`,
  }));

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-text">{t("clients.title")}</h1>
          <p className="text-sm text-text-secondary">{t("clients.subtitle")}</p>
        </div>
        <div className="flex gap-2">
          <span title={visible.length === 0 ? t("export.nothing") : undefined}>
            <Button
              variant="outline"
              icon={<Download className="h-4 w-4" aria-hidden="true" />}
              disabled={visible.length === 0}
              onClick={() => void exportCsv()}
            >
              {t("export.cta")}
            </Button>
          </span>
          <Button icon={<UserPlus className="h-4 w-4" aria-hidden="true" />} onClick={() => setInviteOpen(true)}>
            {t("clients.inviteCta")}
          </Button>
        </div>
      </header>

      <Card>
        <div className="grid gap-4 sm:grid-cols-[1fr_16rem]">
          <Input
            type="search"
            aria-label={t("clients.searchPlaceholder")}
            placeholder={t("clients.searchPlaceholder")}
            icon={<Search className="h-4 w-4" />}
            value={filter.search}
            onChange={(event) => setFilter({ search: event.target.value })}
          />
          <Select
            label={t("clients.filters.statusLabel")}
            value={filter.status}
            options={statusOptions}
            onChange={(event) => {
              const value = event.target.value;
              if (value === "all" || isPaymentStatus(value)) setFilter({ status: value });
            }}
          />
        </div>
      </Card>

      {error && (
        <div role="alert" className="rounded-lg border border-danger bg-danger/10 px-4 py-3 text-sm text-danger-fg">
          {error}
        </div>
      )}

      <PendingInvitesPanel gymId={gym.id} roles={clientInviteRoles} />

      {view === "table" && (
        <Table
          columns={columns}
          data={visible}
          keyExtractor={(row) => row.membership.id}
          isLoading={loading || !booted}
          emptyMessage={t("clients.empty.title")}
          onRowClick={(row) => void navigate(`/clients/${row.profile.id}`)}
        />
      )}
      {view === "noMatch" && (
        <EmptyState
          icon={Search}
          title={t("clients.noMatch.title")}
          description={t("clients.noMatch.description")}
          action={{ label: t("clients.noMatch.clear"), onClick: () => setFilter({ search: "", status: "all" }) }}
        />
      )}
      {view === "empty" && (
        <EmptyState
          icon={Users}
          title={t("clients.empty.title")}
          description={t("clients.empty.description")}
          action={{ label: t("clients.inviteCta"), onClick: () => setInviteOpen(true) }}
        />
      )}

      <InviteClientModal gymId={gym.id} open={inviteOpen} onClose={() => setInviteOpen(false)} />

      {paying?.billing && (
        <RegisterDuesPaymentModal
          open
          onClose={() => setPaying(null)}
          plan={paying.billing}
          categories={categories}
          settlesDate={computeDues(paying.billing, today).nextDueDate}
          timeZone={gym.timezone}
          onSubmit={(payment) => registerPayment(paying, payment)}
        />
      )}

      <ConfirmModal
        isOpen={rejecting !== null}
        title={t("clients.rejectConfirmTitle")}
        message={rejecting ? t("clients.rejectConfirmMessage", { name: clientDisplayName(rejecting.profile) }) : ""}
        confirmLabel={t("clients.reject")}
        loading={answeringId !== null}
        onConfirm={() => {
          if (rejecting) void answer(rejecting, "reject");
        }}
        onClose={() => setRejecting(null)}
      />
    </div>
  );
}
