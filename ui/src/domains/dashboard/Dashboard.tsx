/** `Dashboard`: the home screen with the gym's key figures, what needs attention, the setup checklist and the next classes. */
import { CalendarDays, UserCog, Users, Wallet } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { formatCurrency, localDateKey, localeTag, todayInTimeZone } from "../../lib/format";
import { dashboardWidgetsForRole } from "../../lib/rolePolicy";
import { useAuthStore } from "../../session/authStore";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { upcomingClassInstances } from "../classes/classDates";
import { useClassStore } from "../classes/classStore";
import { useFinanceStore } from "../finances/financeStore";
import { useFinanceTracker } from "../finances/useFinanceTracker";
import { useClientStore } from "../members/memberStore";
import type { PaymentStatus } from "../members/paymentState";
import { useStaffStore } from "../staff/staffStore";
import { activeClientCount, allLoadedClasses, classesOnDay, membersWithDuesCount, otherStaffCount } from "./dashboardFigures";
import { ExpiringMembershipsCard } from "./ExpiringMembershipsCard";
import { expiringMemberships } from "./expiringMemberships";
import { KpiCard } from "./KpiCard";
import { hasAttentionItems, NeedsAttentionCard } from "./NeedsAttentionCard";
import { needsAttentionSummary } from "./needsAttentionSummary";
import { SetupChecklist } from "./SetupChecklist";
import { UpcomingClassesCard } from "./UpcomingClassesCard";
import { useSetupChecklistStore } from "./setupChecklistStore";
import { setupChecklistSteps, shouldShowSetupChecklist, type SetupChecklistStepKey } from "./setupChecklistSteps";
import { useDashboardLoad } from "./useDashboardLoad";

export interface DashboardProps {
  /** The clock read once at mount. */
  clock?: () => number;
}

const DEFAULT_CURRENCY = "USD";

export default function Dashboard({ clock = Date.now }: DashboardProps) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  // Fixed at mount: an open dashboard keeps its day and windows until it is opened again.
  const [now] = useState(clock);
  const today = useMemo(() => localDateKey(now), [now]);

  const profile = useAuthStore((state) => state.profile);
  const gym = useGymStore((state) => state.gym);
  const role = useGymStore((state) => state.membership?.role ?? null);
  const isGymAdmin = useIsGymAdmin();
  const widgets = dashboardWidgetsForRole(role);

  const clients = useClientStore((state) => state.clients);
  const setFilter = useClientStore((state) => state.setFilter);
  const staff = useStaffStore((state) => state.staff);
  const templates = useClassStore((state) => state.templates);
  const instancesByWeek = useClassStore((state) => state.instancesByWeek);
  const transactions = useFinanceStore((state) => state.transactions);
  const categories = useFinanceStore((state) => state.categories);
  const currentMonth = useFinanceStore((state) => state.currentMonth);
  const recordTransaction = useFinanceStore((state) => state.recordTransaction);
  const updateTransaction = useFinanceStore((state) => state.updateTransaction);
  const deleteTransaction = useFinanceStore((state) => state.deleteTransaction);

  const gymId = gym?.id ?? null;
  const bootedGymId = useDashboardLoad({ gymId, timeZone: gym?.timezone, adminKpis: widgets.adminKpis, currentMonth, now });
  const ready = gymId !== null && bootedGymId === gymId;
  const dismissed = useSetupChecklistStore((state) => (gymId ? state.dismissedByGym[gymId] === true : false));
  const dismissalLoaded = useSetupChecklistStore((state) => (gymId ? state.loadedByGym[gymId] === true : false));
  const dismiss = useSetupChecklistStore((state) => state.dismiss);

  const currency = gym?.currency || DEFAULT_CURRENCY;
  const { balance } = useFinanceTracker({
    transactions,
    categories,
    currentMonth,
    currency,
    onRecord: (input) => recordTransaction(gymId ?? "", profile?.id ?? "", input),
    onUpdate: updateTransaction,
    onDelete: deleteTransaction,
  });

  const classes = useMemo(() => allLoadedClasses(instancesByWeek), [instancesByWeek]);
  const upcoming = useMemo(() => upcomingClassInstances(classes, now), [classes, now]);
  const expiring = useMemo(() => expiringMemberships(clients, now), [clients, now]);
  const summary = useMemo(
    () => needsAttentionSummary({ clients, instances: classes, todayIso: today, duesTodayIso: todayInTimeZone(gym?.timezone, now) }),
    [clients, classes, today, gym?.timezone, now],
  );
  const checklist = setupChecklistSteps({
    templateCount: templates.length,
    memberCount: clients.length,
    membersWithDuesCount: membersWithDuesCount(clients),
    otherStaffCount: otherStaffCount(staff, profile?.id),
  });
  const showChecklist = shouldShowSetupChecklist({
    isGymAdmin,
    dismissed,
    requiredComplete: checklist.requiredComplete,
    dataReady: ready && dismissalLoaded,
  });

  const showAllMembers = useCallback(() => setFilter({ status: "all", search: "" }), [setFilter]);
  const openMembers = (status: PaymentStatus) => {
    setFilter({ status, search: "" });
    navigate("/clients");
  };
  const openStep = (key: SetupChecklistStepKey) => {
    if (key === "timetable") navigate("/classes", { state: { create: true } });
    else if (key === "staff") navigate("/staff");
    else {
      showAllMembers();
      navigate("/clients");
    }
  };

  const locale = localeTag(i18n.language);
  const name = profile?.fullName || profile?.email || "";
  const kpiCount = widgets.adminKpis ? 4 : 1;
  const grid = kpiCount === 4 ? "grid-cols-1 sm:grid-cols-2 lg:grid-cols-4" : "grid-cols-1";

  return (
    <div className="flex flex-col gap-6">
      <header>
        <h1 className="text-2xl font-semibold text-text">{t("dashboard.welcome", { name })}</h1>
        <p className="text-sm text-text-secondary">{gym ? gym.name : t("navigation.dashboard")}</p>
      </header>

      <div className={`grid gap-4 ${grid}`}>
        {widgets.adminKpis && (
          <KpiCard
            label={t("dashboard.kpi.activeClients")}
            value={activeClientCount(clients)}
            icon={Users}
            loading={!ready}
            to="/clients"
            onNavigate={showAllMembers}
          />
        )}
        {widgets.adminKpis && (
          <KpiCard label={t("dashboard.kpi.staff")} value={staff.length} icon={UserCog} loading={!ready} to="/staff" />
        )}
        <KpiCard
          label={t("dashboard.kpi.classesToday")}
          value={classesOnDay(classes, today)}
          icon={CalendarDays}
          loading={!ready}
          to="/classes"
        />
        {widgets.adminKpis && (
          <KpiCard
            label={t("dashboard.kpi.monthlyBalance")}
            value={formatCurrency(balance, currency, locale) ?? String(balance)}
            icon={Wallet}
            loading={!ready}
            to="/finances"
          />
        )}
      </div>

      {ready && widgets.needsAttention && hasAttentionItems(summary) && (
        <NeedsAttentionCard summary={summary} onOpenMembers={openMembers} onOpenClasses={() => navigate("/classes")} />
      )}

      {showChecklist && gymId && <SetupChecklist progress={checklist} onOpenStep={openStep} onDismiss={() => dismiss(gymId)} />}

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <UpcomingClassesCard classes={upcoming} loading={!ready} />
        {widgets.expiringMemberships && <ExpiringMembershipsCard memberships={expiring} loading={!ready} />}
      </div>
    </div>
  );
}
