/** The classes screen: the week timetable, series and class dialogs, ended series and the bookings tab. */
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useLocation } from "react-router";
import { CalendarDays, CalendarRange, Plus } from "lucide-react";
import { Button, SideDrawer } from "../../components";
import { showUndoToast, useToast } from "../../components/toasts";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatDateKey, todayDateKey } from "../../lib/format";
import { localDb } from "../../lib/db";
import { useGymStore } from "../../session/gym/gymStore";
import { AttendanceList } from "./AttendanceList";
import { BookingsTab } from "./BookingsTab";
import { dateKeyToLocalDate, isWeekOpen, weekStartMonday } from "./classDates";
import { classErrorText } from "./classErrorText";
import { ClassFormError, type AttendanceMark, type ClassTemplate, type ClassTemplateInput, type WeekClassInstance } from "./classModel";
import { readMemberProfiles, type MemberProfile } from "./classPeople";
import { readInstructorOptions, type InstructorOption } from "./classReads";
import { ClassInstanceModal } from "./ClassInstanceModal";
import { ClassSeriesModal, seriesInput, type SeriesFormValues } from "./ClassSeriesModal";
import { classStore, useClassStore } from "./classStore";
import { EndedSeries } from "./EndedSeries";
import { createSeriesThenMaterialize, missingWeekInstances, oneOffClassDate } from "./seriesRules";
import { useClassScheduler } from "./useClassScheduler";
import { WeekGrid } from "./WeekGrid";
import { shortTime } from "./weekHeadings";

export interface ClassesRouteState {
  tab?: "week" | "bookings";
  create?: boolean;
}

type Tab = "week" | "bookings";

const NO_INSTANCES: WeekClassInstance[] = [];

export function readRouteState(state: unknown): { tab: Tab; create: boolean } {
  const value = (state ?? {}) as { tab?: unknown; create?: unknown };
  return { tab: value.tab === "bookings" ? "bookings" : "week", create: value.create === true };
}

function currentWeekStart(): Date {
  return dateKeyToLocalDate(weekStartMonday(new Date()));
}

function shiftWeek(week: Date, days: number): Date {
  return new Date(week.getFullYear(), week.getMonth(), week.getDate() + days);
}

/** The gym's instructors and members, read from the mirror per gym and again after each sync. */
function useClassPeople(gymId: string | null) {
  const [instructors, setInstructors] = useState<InstructorOption[]>([]);
  const [profilesById, setProfilesById] = useState<Map<string, MemberProfile>>(new Map());
  const [reads, setReads] = useState(0);
  useAfterEachSync(async () => setReads((n) => n + 1), "[Classes]");
  useEffect(() => {
    if (!gymId) return;
    let live = true;
    readInstructorOptions(localDb, gymId)
      .then((options) => live && setInstructors(options))
      .catch((error: unknown) => console.warn("[Classes] instructor load failed:", error));
    readMemberProfiles(localDb, gymId)
      .then((profiles) => live && setProfilesById(profiles))
      .catch((error: unknown) => console.warn("[Classes] member load failed:", error));
    return () => {
      live = false;
    };
  }, [gymId, reads]);
  return { instructors, profilesById };
}

export default function Classes() {
  const { t, i18n } = useAppTranslation();
  const toast = useToast();
  const location = useLocation();
  const routeState = useRef(readRouteState(location.state)).current;
  const gym = useGymStore((state) => state.gym);
  const gymId = gym?.id ?? null;
  const locale = localeTag(i18n.language);

  const templates = useClassStore((state) => state.templates);
  const instancesByWeek = useClassStore((state) => state.instancesByWeek);
  const materializedByWeek = useClassStore((state) => state.materializedTemplateIdsByWeek);
  const bookingsByInstance = useClassStore((state) => state.bookingsByInstance);
  const storeLoading = useClassStore((state) => state.loading);
  const storeError = useClassStore((state) => state.error);

  const [shownWeek, setShownWeek] = useState<Date>(currentWeekStart);
  const [tab, setTab] = useState<Tab>(routeState.tab);
  const [seriesOpen, setSeriesOpen] = useState(routeState.create);
  const [editedTemplate, setEditedTemplate] = useState<ClassTemplate | null>(null);
  const [instanceId, setInstanceId] = useState<string | null>(null);
  const [bookingsPick, setBookingsPick] = useState<string | null>(null);
  const [drawerId, setDrawerId] = useState<string | null>(null);
  const [hydratingWeek, setHydratingWeek] = useState<string | null>(null);
  const reactivating = useRef(new Set<string>());

  const weekKey = weekStartMonday(shownWeek);
  const todayIso = todayDateKey();
  const weekInstances = instancesByWeek[weekKey] ?? NO_INSTANCES;
  const scheduler = useClassScheduler(weekInstances);
  const { instructors, profilesById } = useClassPeople(gymId);

  useEffect(() => {
    if (!gymId) return;
    classStore
      .getState()
      .loadTemplates(gymId)
      .catch(() => undefined);
  }, [gymId]);

  useEffect(() => {
    if (!gymId) return;
    let current = true;
    setHydratingWeek(weekKey);
    const week = dateKeyToLocalDate(weekKey);
    const store = classStore.getState();
    store
      .ensureWeekInstances(gymId, week)
      .catch(async (error: unknown) => {
        console.warn("[Classes] week hydration failed:", error);
        await store.loadInstancesForWeek(gymId, week).catch(() => undefined);
      })
      .finally(() => {
        if (current) setHydratingWeek(null);
      });
    return () => {
      current = false;
    };
  }, [gymId, weekKey]);

  // Bookings and classes made elsewhere reach the mirror through the sync; the shown week follows it.
  useAfterEachSync(async () => {
    if (!gymId) return;
    const store = classStore.getState();
    await store.loadTemplates(gymId);
    await store.loadInstancesForWeek(gymId, dateKeyToLocalDate(weekKey));
    const open = drawerId ?? (tab === "bookings" ? bookingsPick : null);
    if (open) await store.loadBookingsForInstance(open);
  }, "[Classes]");

  const changeWeek = (next: Date) => {
    setDrawerId(null);
    setShownWeek(next);
  };

  const drawerInstance = weekInstances.find((instance) => instance.id === drawerId) ?? null;
  const weekLoaded = instancesByWeek[weekKey] !== undefined;

  // A class that left the shown week (moved, say) closes its drawer once loading is over.
  useEffect(() => {
    if (drawerId && weekLoaded && !storeLoading && hydratingWeek === null && !drawerInstance) setDrawerId(null);
  }, [drawerId, drawerInstance, weekLoaded, storeLoading, hydratingWeek]);

  const loadBookings = useCallback((id: string) => {
    classStore
      .getState()
      .loadBookingsForInstance(id)
      .catch((error: unknown) => console.warn("[Classes] bookings load failed:", error));
  }, []);

  const openDrawer = (instance: WeekClassInstance) => {
    setDrawerId(instance.id);
    loadBookings(instance.id);
  };

  const selectForBookings = (id: string) => {
    setBookingsPick(id);
    if (tab === "bookings") loadBookings(id);
  };

  const mark = async (bookingId: string, status: AttendanceMark, reloadWeek: boolean) => {
    try {
      await classStore.getState().markAttendance(bookingId, status);
    } catch (error) {
      toast.error(classErrorText(error, t));
      return;
    }
    if (reloadWeek && gymId) await classStore.getState().loadInstancesForWeek(gymId, shownWeek).catch(() => undefined);
  };

  if (!gym) return null;

  const materialized = materializedByWeek[weekKey];
  const missingCount =
    materialized && isWeekOpen(weekKey, todayIso)
      ? missingWeekInstances({ weekStartIso: weekKey, todayIso, templates, materializedTemplateIds: materialized }).length
      : 0;
  const endedSeries = templates.filter((template) => !template.isActive);
  const editedInstance = weekInstances.find((instance) => instance.id === instanceId) ?? null;
  const editedRepeats =
    editedInstance?.templateId != null && templates.some((template) => template.id === editedInstance.templateId && template.isActive);
  const bannerText = storeError ?? (scheduler.errorKey ? t(scheduler.errorKey) : null);

  const openSeries = (template: ClassTemplate | null) => {
    setEditedTemplate(template);
    setSeriesOpen(true);
  };

  const closeSeries = () => {
    setSeriesOpen(false);
    setEditedTemplate(null);
  };

  const saveSeriesChanges = async (changes: Partial<ClassTemplateInput>) => {
    if (editedTemplate) await scheduler.updateTemplate(editedTemplate.id, changes);
  };

  const submitSeries = async (values: SeriesFormValues) => {
    const input = seriesInput(values);
    if (values.repeats) {
      const result = await createSeriesThenMaterialize({
        create: () => scheduler.createTemplate(gym.id, input),
        materialize: () => classStore.getState().ensureWeekInstances(gym.id, shownWeek, { waitForRunning: true }),
      });
      if (!result.materialized) toast.error(t("classes.schedule.weekNotReady"));
    } else {
      const day = oneOffClassDate({ weekStartIso: weekKey, dayOfWeek: input.dayOfWeek, todayIso: todayDateKey() });
      if (!day.ok) throw new ClassFormError(day.reason === "past" ? "classes.schedule.oneOffInPast" : "errors.generic");
      await classStore.getState().createAdHocInstance(gym.id, {
        templateId: null,
        name: input.name,
        date: day.date,
        startTime: input.startTime,
        durationMin: input.durationMin,
        instructorId: input.instructorId,
        instructorName: input.instructorName,
        location: input.location,
        maxCapacity: input.maxCapacity,
        status: "scheduled",
        notes: null,
      });
    }
    closeSeries();
  };

  const reactivate = async (template: ClassTemplate) => {
    if (reactivating.current.has(template.id)) return;
    reactivating.current.add(template.id);
    try {
      await scheduler.updateTemplate(template.id, { isActive: true });
      await scheduler.ensureWeekInstances(gym.id, shownWeek);
    } catch (error) {
      toast.error(classErrorText(error, t));
    } finally {
      reactivating.current.delete(template.id);
    }
  };

  const remove = async (template: ClassTemplate) => {
    try {
      const handle = await scheduler.deleteTemplate(template.id);
      showUndoToast({
        toast,
        message: t("classes.schedule.deletedToast"),
        undoLabel: t("common.undo"),
        expiredMessage: t("common.undoExpired"),
        handle,
      });
    } catch (error) {
      toast.error(classErrorText(error, t));
    }
  };

  const tabButton = (value: Tab, label: string, icon: ReactNode) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === value}
      className={`inline-flex items-center gap-2 border-b-2 px-3 py-2 text-sm font-medium ${tab === value ? "border-primary text-text" : "border-transparent text-text-secondary hover:text-text"}`}
      onClick={() => {
        setTab(value);
        if (value === "bookings" && bookingsPick) loadBookings(bookingsPick);
      }}
    >
      {icon}
      {label}
    </button>
  );

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t("classes.title")}</h1>
          <p className="text-sm text-text-secondary">{t("classes.subtitle")}</p>
        </div>
        {tab === "week" && (
          <Button variant="primary" icon={<Plus className="h-4 w-4" aria-hidden="true" />} onClick={() => openSeries(null)}>
            {t("classes.schedule.newClass")}
          </Button>
        )}
      </div>

      <div role="tablist" className="flex gap-2 border-b border-border">
        {tabButton("week", t("classes.tabs.week"), <CalendarRange className="h-4 w-4" aria-hidden="true" />)}
        {tabButton("bookings", t("classes.tabs.bookings"), <CalendarDays className="h-4 w-4" aria-hidden="true" />)}
      </div>

      {bannerText && (
        <div role="alert" className="rounded-lg border border-danger/40 bg-danger/10 px-4 py-2 text-sm text-danger-fg">
          {bannerText}
        </div>
      )}

      <div className="flex flex-wrap items-center gap-2">
        <Button variant="outline" size="sm" onClick={() => changeWeek(shiftWeek(shownWeek, -7))}>
          {t("classes.week.prev")}
        </Button>
        <Button variant="outline" size="sm" onClick={() => changeWeek(currentWeekStart())}>
          {t("classes.week.today")}
        </Button>
        <Button variant="outline" size="sm" onClick={() => changeWeek(shiftWeek(currentWeekStart(), 7))}>
          {t("classes.week.nextWeek")}
        </Button>
        <Button variant="outline" size="sm" onClick={() => changeWeek(shiftWeek(shownWeek, 7))}>
          {t("classes.week.next")}
        </Button>
        <span className="text-sm text-text-secondary">{t("classes.week.weekOf", { date: formatDateKey(weekKey, locale) })}</span>
        {tab === "week" && missingCount > 0 && (
          <Button
            variant="secondary"
            size="sm"
            className="ml-auto"
            disabled={scheduler.saving || storeLoading}
            onClick={() => void scheduler.ensureWeekInstances(gym.id, shownWeek).catch(() => undefined)}
          >
            {t("classes.week.addMissing", { count: missingCount })}
          </Button>
        )}
      </div>

      {tab === "week" ? (
        <>
          <WeekGrid
            weekKey={weekKey}
            todayIso={todayIso}
            instancesByDate={scheduler.instancesByDate}
            showSkeletons={hydratingWeek === weekKey && !weekLoaded}
            onOpen={openDrawer}
            onEdit={(instance) => setInstanceId(instance.id)}
          />
          <EndedSeries templates={endedSeries} onReactivate={(template) => void reactivate(template)} onDelete={(template) => void remove(template)} />
        </>
      ) : (
        <BookingsTab
          instances={weekInstances}
          selectedId={bookingsPick}
          bookings={bookingsPick ? bookingsByInstance[bookingsPick] : undefined}
          profilesById={profilesById}
          onSelect={selectForBookings}
          onMarkAttendance={(bookingId, status) => void mark(bookingId, status, false)}
        />
      )}

      <SideDrawer
        isOpen={drawerInstance !== null}
        onClose={() => setDrawerId(null)}
        title={drawerInstance?.name ?? ""}
        subtitle={drawerInstance ? `${formatDateKey(drawerInstance.date, locale)} · ${shortTime(drawerInstance.startTime)}` : undefined}
        closeLabel={t("common.close")}
      >
        {drawerInstance && (
          <AttendanceList
            bookings={bookingsByInstance[drawerInstance.id] ?? []}
            profilesById={profilesById}
            classDate={drawerInstance.date}
            maxCapacity={drawerInstance.maxCapacity}
            onMarkAttendance={(bookingId, status) => void mark(bookingId, status, true)}
          />
        )}
      </SideDrawer>

      <ClassSeriesModal
        isOpen={seriesOpen}
        template={editedTemplate}
        instructors={instructors}
        onClose={closeSeries}
        onSubmit={submitSeries}
        onSaveChanges={saveSeriesChanges}
      />

      <ClassInstanceModal
        instance={editedInstance}
        repeats={editedRepeats}
        instructors={instructors}
        onClose={() => setInstanceId(null)}
        onEditSeries={(templateId) => {
          setInstanceId(null);
          openSeries(templates.find((template) => template.id === templateId) ?? null);
        }}
        saveClass={(id, patch) => scheduler.editInstance(id, patch)}
        updateSeries={(templateId, patch) => classStore.getState().updateTemplate(templateId, patch)}
        cancelClass={(id) => scheduler.cancelInstance(id)}
        cancelFollowing={(templateId, fromIso) => classStore.getState().cancelSeries(templateId, fromIso)}
      />
    </div>
  );
}

