import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { ArrowLeft, Calendar, Mail, Phone, ReceiptText } from "lucide-react";
import { Button, Card, ConfirmModal, Skeleton, StatusChip, UserAvatar } from "../../components";
import { useAuthStore } from "../../session/authStore";
import { useGymStore } from "../../session/gym/gymStore";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors";
import { DuesRefusalError } from "./memberErrors";
import { formatDateKey, todayInTimeZone } from "../../lib/format";
import { instantMs, useSyncStatus } from "../../components/syncStatus";
import { financeCategoryLabel } from "../finances/financeCategories";
import type { FinanceTransaction } from "../finances/financeModel";
import { financeStore, useFinanceStore } from "../finances/financeStore";
import { clientDisplayName } from "./clientList";
import { computeDues } from "./duesArithmetic";
import { DuesCard } from "./DuesCard";
import { duesDisplayCurrency, formatDuesMoney } from "./duesMoney";
import { DuesPlanModal } from "./DuesPlanModal";
import { activityFetchLimit, activityRowsView, createSequenceGuard } from "./memberActivity";
import { clientStore, useClientStore, type DuesPaymentInput, type DuesPlanInput } from "./memberStore";
import { joinedDayKey } from "./joinedDay";
import { memberSinceDuration } from "./memberSince";
import { OneOffPayment } from "./OneOffPayment";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { RegisterDuesPaymentModal } from "./RegisterDuesPaymentModal";
import { useDuesPaymentToast } from "./useDuesPaymentToast";
import { MemberRoutineCard } from "../routines/MemberRoutineCard";
import { MemberClassesCard } from "../classes/MemberClassesCard";

const LOG = "[ClientDetail]";
type LoaderName = "clients" | "categories";
const LOADER_ORDER: readonly LoaderName[] = ["clients", "categories"];

interface LoaderBook {
  gymId: string | null;
  succeeded: Set<LoaderName>;
  running: Set<LoaderName>;
}

/** Runs each loader once per gym; one that failed runs again after the next completed sync. */
function useDetailLoaders(gymId: string | null, onClientsLoaded: () => void): void {
  const lastSyncAt = instantMs(useSyncStatus((state) => state.lastSyncAt));
  const book = useRef<LoaderBook>({ gymId: null, succeeded: new Set(), running: new Set() });
  const onLoaded = useRef(onClientsLoaded);
  onLoaded.current = onClientsLoaded;

  useEffect(() => {
    if (!gymId) return;
    if (book.current.gymId !== gymId) book.current = { gymId, succeeded: new Set(), running: new Set() };
    const current = book.current;
    const loaders: Record<LoaderName, () => Promise<void>> = {
      clients: () => clientStore.getState().loadClients(gymId),
      categories: () => financeStore.getState().loadCategories(gymId),
    };
    for (const name of LOADER_ORDER) {
      if (current.succeeded.has(name) || current.running.has(name)) continue;
      if (name === "clients") {
        const state = clientStore.getState();
        if (state.clients.length > 0 || state.loading) {
          current.succeeded.add(name);
          continue;
        }
      }
      current.running.add(name);
      loaders[name]()
        .then(() => current.succeeded.add(name))
        .catch((error: unknown) => console.warn(LOG, name, "load failed, will retry on sync:", error))
        .finally(() => {
          current.running.delete(name);
          if (name === "clients") onLoaded.current();
        });
    }
  }, [gymId, lastSyncAt]);
}

function DetailSkeleton() {
  return (
    <div className="flex flex-col gap-6" data-testid="client-detail-loading">
      <Skeleton variant="button" />
      <Card>
        <div className="flex items-center gap-4">
          <Skeleton variant="avatar" />
          <div className="flex flex-1 flex-col gap-2">
            <Skeleton variant="text" className="w-1/3" />
            <Skeleton variant="text" className="w-1/2" />
          </div>
        </div>
      </Card>
      <div className="grid gap-6 xl:grid-cols-2">
        {[0, 1, 2, 3].map((index) => (
          <Card key={index}>
            <div className="flex flex-col gap-2">
              <Skeleton variant="text" count={3} />
            </div>
          </Card>
        ))}
      </div>
    </div>
  );
}

export default function ClientDetail() {
  const { t, i18n } = useAppTranslation();
  const navigate = useNavigate();
  const { profileId } = useParams();
  const showPaymentToast = useDuesPaymentToast();
  const gym = useGymStore((state) => state.gym);
  const me = useAuthStore((state) => state.profile);
  const clients = useClientStore((state) => state.clients);
  const loading = useClientStore((state) => state.loading);
  const categories = useFinanceStore((state) => state.categories);

  const [booted, setBooted] = useState(() => clientStore.getState().clients.length > 0);
  const [planOpen, setPlanOpen] = useState(false);
  const [paymentOpen, setPaymentOpen] = useState(false);
  const [removeOpen, setRemoveOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [duesError, setDuesError] = useState<string | null>(null);
  const [payments, setPayments] = useState<FinanceTransaction[]>([]);
  const [paymentsExpanded, setPaymentsExpanded] = useState(false);
  const guard = useMemo(() => createSequenceGuard(), []);

  const gymId = gym?.id ?? null;
  const locale = localeTag(i18n.language);
  const today = todayInTimeZone(gym?.timezone);
  const member = clients.find((row) => row.profile.id === profileId) ?? null;

  useDetailLoaders(gymId, () => setBooted(true));

  useEffect(() => {
    setPayments([]);
    setPaymentsExpanded(false);
  }, [profileId]);

  const reloadActivity = useCallback(async () => {
    if (!gymId || !profileId) return;
    const ticket = guard.next();
    const [paymentsResult] = await Promise.allSettled([
      financeStore.getState().listClientTransactions(gymId, profileId, activityFetchLimit(paymentsExpanded)),
    ]);
    if (!guard.isCurrent(ticket)) return;
    if (paymentsResult.status === "fulfilled") setPayments(paymentsResult.value);
    else console.warn(`${LOG} activity load failed:`, paymentsResult.reason);
  }, [gymId, profileId, paymentsExpanded, guard]);

  useEffect(() => {
    reloadActivity().catch((error: unknown) => console.warn(`${LOG} member activity load failed:`, error));
  }, [reloadActivity]);

  // A payment the server refused is undone in the mirror by the sync: show that at once. The
  // categories follow too: read before the first sync they are empty, and the dues dialogs need them.
  useAfterEachSync(async () => {
    if (gymId) {
      await Promise.all([clientStore.getState().loadClients(gymId), financeStore.getState().loadCategories(gymId)]);
    }
    await reloadActivity();
  }, LOG);

  if (!gym) return null;

  const backButton = (
    <Button variant="ghost" size="sm" icon={<ArrowLeft className="h-4 w-4" aria-hidden="true" />} onClick={() => void navigate("/clients")}>
      {t("common.back")}
    </Button>
  );

  if (!member) {
    if ((booted || clients.length > 0) && !loading) {
      return (
        <div className="flex flex-col items-start gap-4">
          {backButton}
          <p className="text-text-secondary">{t("clients.detail.notFound")}</p>
        </div>
      );
    }
    return <DetailSkeleton />;
  }

  const plan = member.billing;
  const currency = duesDisplayCurrency(plan?.currency, gym.currency);
  const joinedMs = Date.parse(member.membership.joinedAt);

  const runDuesAction = async (action: () => Promise<void>) => {
    setBusy(true);
    setDuesError(null);
    try {
      await action();
      await reloadActivity();
    } catch (error) {
      setDuesError(toUserMessage(error));
    } finally {
      setBusy(false);
    }
  };

  const savePlan = async (input: DuesPlanInput, categoryId: string | null, firstPaymentAsked: boolean) => {
    let firstPayment;
    if (categoryId) {
      if (!me) throw new Error("not authenticated");
      firstPayment = { categoryId, recordedBy: me.id };
    }
    const result = await clientStore.getState().saveDuesPlan(gym.id, member.profile.id, input, firstPayment);
    if (result === "queued") {
      showPaymentToast({ amount: input.amount, currency: input.currency, transactionDate: input.cycleStart });
      reloadActivity().catch((error: unknown) => console.warn(`${LOG} activity refresh failed:`, error));
    } else if (result === "failed" || (firstPaymentAsked && result === "none")) {
      // Also when there was no income category to record it under.
      setDuesError(t("clients.dues.firstPaymentNotRecorded"));
    }
  };

  const savePlanChanges = async (changes: Partial<DuesPlanInput>) => {
    if (!plan) throw new DuesRefusalError("dues_plan_missing");
    await clientStore.getState().updateDuesPlan(gym.id, plan.id, changes);
  };

  const registerPayment = async (payment: DuesPaymentInput) => {
    if (!me) throw new Error("not authenticated");
    await clientStore.getState().registerDuesPayment(gym.id, me.id, member.profile.id, payment);
    showPaymentToast({ amount: payment.amount, currency: plan?.currency || gym.currency, transactionDate: payment.transactionDate });
    await reloadActivity();
  };

  const shownPayments = activityRowsView(payments, paymentsExpanded);
  const categoryById = new Map(categories.map((category) => [category.id, category]));

  return (
    <div className="flex flex-col gap-6">
      <div>{backButton}</div>
      <Card>
        <div className="flex items-center gap-4">
          <UserAvatar profile={member.profile} size="lg" />
          <div className="min-w-0">
            <h1 className="truncate text-xl font-semibold">{clientDisplayName(member.profile)}</h1>
            <div className="mt-1 flex flex-wrap items-center gap-x-4 gap-y-1 text-sm text-text-secondary">
              {member.profile.fullName && (
                <span className="inline-flex items-center gap-1">
                  <Mail className="h-4 w-4" aria-hidden="true" />
                  {member.profile.email}
                </span>
              )}
              {member.profile.phone && (
                <span className="inline-flex items-center gap-1">
                  <Phone className="h-4 w-4" aria-hidden="true" />
                  {member.profile.phone}
                </span>
              )}
              {!Number.isNaN(joinedMs) && (
                <span className="inline-flex items-center gap-1">
                  <Calendar className="h-4 w-4" aria-hidden="true" />
                  {t("clients.detail.memberSince", {
                    date: formatDateKey(joinedDayKey(member.membership.joinedAt, gym.timezone), locale),
                    duration: memberSinceDuration(joinedMs, locale),
                  })}
                </span>
              )}
              <StatusChip status={member.paymentStatus} />
            </div>
          </div>
        </div>
      </Card>

      <div className="grid gap-6 xl:grid-cols-2">
        <DuesCard
          plan={plan}
          today={today}
          currency={currency}
          busy={busy}
          error={duesError}
          onRegister={() => setPaymentOpen(true)}
          onEdit={() => setPlanOpen(true)}
          onSetUp={() => setPlanOpen(true)}
          onTogglePause={() =>
            void runDuesAction(() => clientStore.getState().setDuesPaused(gym.id, member.profile.id, plan?.status !== "paused"))
          }
          onRemove={() => setRemoveOpen(true)}
        />

        <MemberRoutineCard gymId={gym.id} memberId={member.profile.id} />

        <MemberClassesCard gymId={gym.id} profileId={member.profile.id} />

        <Card
          header={
            <div className="flex flex-wrap items-center justify-between gap-2">
              <h2 className="text-base font-semibold">{t("clients.detail.paymentsSection")}</h2>
              <OneOffPayment gym={gym} member={member} categories={categories} onRegistered={reloadActivity} />
            </div>
          }
        >
          {payments.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("clients.detail.paymentsEmpty")}</p>
          ) : (
            <ul className="flex flex-col divide-y divide-border">
              {shownPayments.rows.map((payment) => {
                const category = categoryById.get(payment.categoryId);
                return (
                  <li key={payment.id} className="flex items-center justify-between gap-4 py-2" data-testid="member-payment">
                    <div className="min-w-0">
                      <div className="truncate font-medium">{category ? financeCategoryLabel(category, t) : "—"}</div>
                      <div className="text-xs text-text-muted">{formatDateKey(payment.transactionDate, locale)}</div>
                      {payment.description && <div className="truncate text-xs text-text-secondary">{payment.description}</div>}
                    </div>
                    <span className="inline-flex shrink-0 items-center gap-1 text-sm font-medium">
                      <ReceiptText className="h-4 w-4 text-text-muted" aria-hidden="true" />
                      {formatDuesMoney(payment.amount, payment.currency, locale)}
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
          {shownPayments.toggle && (
            <button
              type="button"
              className="mt-2 text-sm font-medium text-primary-fg hover:underline"
              onClick={() => setPaymentsExpanded((value) => !value)}
            >
              {t(shownPayments.toggle === "seeAll" ? "clients.detail.seeAll" : "clients.detail.showLess")}
            </button>
          )}
        </Card>
      </div>

      <DuesPlanModal
        open={planOpen}
        onClose={() => setPlanOpen(false)}
        onSubmit={savePlan}
        onSaveChanges={savePlanChanges}
        plan={plan}
        defaultCurrency={gym.currency || "USD"}
        categories={categories}
        timeZone={gym.timezone}
      />
      {plan && (
        <RegisterDuesPaymentModal
          open={paymentOpen}
          onClose={() => setPaymentOpen(false)}
          onSubmit={registerPayment}
          plan={plan}
          categories={categories}
          settlesDate={computeDues(plan, today).nextDueDate}
          timeZone={gym.timezone}
        />
      )}
      <ConfirmModal
        isOpen={removeOpen}
        title={t("clients.dues.removeConfirmTitle")}
        message={t("clients.dues.removeConfirmMessage")}
        loading={busy}
        onClose={() => setRemoveOpen(false)}
        onConfirm={() => {
          setRemoveOpen(false);
          void runDuesAction(() => clientStore.getState().removeDuesPlan(gym.id, member.profile.id));
        }}
      />
    </div>
  );
}
