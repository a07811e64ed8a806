/** The agenda screen: a day grid or a week of appointments in the gym's timezone, booking and appointment dialogs. */
import { useMemo, useState } from "react";
import { CalendarDays, ChevronLeft, ChevronRight, Plus } from "lucide-react";
import { Button, EmptyState, Select } from "../../../components";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { dateKeyInZone, formatDateKeyShort, shiftDateKey, weekDateKeys } from "../../../lib/time/zonedTime";
import { AgendaDayView } from "./AgendaDayView";
import { agendaItems } from "./agendaItems";
import { agendaColumns, agendaSpan, type AgendaViewMode } from "./agendaView";
import { AgendaWeekView } from "./AgendaWeekView";
import { AppointmentDetailModal } from "./AppointmentDetailModal";
import { NewAppointmentModal } from "./NewAppointmentModal";
import { PageLoading } from "../PageLoading";
import { practitionerRoster } from "../practitionerRoster";
import { RejectionBanner } from "../RejectionBanner";
import { useServicesSnapshot } from "../useServicesSnapshot";

export default function Agenda() {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const { snapshot, error, userId, role, isAdmin } = useServicesSnapshot();
  const [view, setView] = useState<AgendaViewMode>("day");
  const [chosenDay, setChosenDay] = useState<string | null>(null);
  const [filter, setFilter] = useState<string>("");
  const [booking, setBooking] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);

  const zone = snapshot?.timezone ?? "UTC";
  const today = dateKeyInZone(Date.now(), zone);
  const day = chosenDay ?? today;
  const span = agendaSpan(view, day, zone);
  const practitionerId = isAdmin ? filter || null : userId;
  const items = useMemo(
    () =>
      snapshot
        ? agendaItems(snapshot, { from: span.from, to: span.to, practitionerId }).filter(
            (i) => i.appointment.status !== "cancelled",
          )
        : [],
    [snapshot, span.from.getTime(), span.to.getTime(), practitionerId],
  );
  const roster = useMemo(() => (snapshot ? practitionerRoster(snapshot) : []), [snapshot]);

  if (!snapshot || !userId) return <PageLoading />;

  const step = view === "day" ? 1 : 7;
  const heading =
    view === "day"
      ? formatDateKeyShort(day, locale)
      : `${formatDateKeyShort(span.startKey, locale)} – ${formatDateKeyShort(shiftDateKey(span.startKey, 6), locale)}`;
  const columnName = (id: string) => roster.find((r) => r.id === id)?.name ?? "—";

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-text">{t("services.agenda.title")}</h1>
          <p className="text-sm text-text-secondary">
            {t(isAdmin ? "services.agenda.subtitleAdmin" : "services.agenda.subtitlePractitioner")}
          </p>
        </div>
        <Button icon={<Plus className="h-4 w-4" aria-hidden />} onClick={() => setBooking(true)}>
          {t("services.agenda.newAppointment")}
        </Button>
      </header>

      <RejectionBanner />
      {error && (
        <div role="alert" className="rounded-lg bg-danger/10 p-3 text-sm text-danger-fg">
          {error}
        </div>
      )}

      <div className="flex flex-wrap items-center gap-3">
        <Button
          variant="outline"
          size="sm"
          aria-label={t("services.agenda.previous")}
          icon={<ChevronLeft className="h-4 w-4" aria-hidden />}
          onClick={() => setChosenDay(shiftDateKey(day, -step))}
        />
        <Button
          variant="outline"
          size="sm"
          aria-label={t("services.agenda.next")}
          icon={<ChevronRight className="h-4 w-4" aria-hidden />}
          onClick={() => setChosenDay(shiftDateKey(day, step))}
        />
        <Button variant="ghost" size="sm" onClick={() => setChosenDay(null)}>
          {t("services.agenda.today")}
        </Button>
        <h2 className="text-lg font-semibold text-text">{heading}</h2>
        <div role="tablist" className="ml-auto flex gap-1">
          {(["day", "week"] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              role="tab"
              aria-selected={view === mode}
              className={
                view === mode
                  ? "rounded-md bg-primary px-3 py-1 text-sm font-medium text-on-primary"
                  : "rounded-md px-3 py-1 text-sm text-text-secondary"
              }
              onClick={() => setView(mode)}
            >
              {t(`services.agenda.view.${mode}`)}
            </button>
          ))}
        </div>
        {isAdmin && (
          <Select
            label={t("services.agenda.practitioner")}
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            options={[
              { value: "", label: t("services.agenda.allPractitioners") },
              ...roster.map((r) => ({ value: r.id, label: r.name })),
            ]}
          />
        )}
      </div>

      {view === "day" ? (
        items.length === 0 ? (
          <EmptyState
            icon={CalendarDays}
            title={t("services.agenda.emptyDay.title")}
            description={t("services.agenda.emptyDay.description")}
            action={{ label: t("services.agenda.newAppointment"), onClick: () => setBooking(true) }}
          />
        ) : (
          <AgendaDayView
            items={items}
            columnIds={agendaColumns({ items, isAdmin, userId, filter: filter || null })}
            columnName={columnName}
            showColumnHeaders={isAdmin}
            dateKey={day}
            zone={zone}
            locale={locale}
            onOpen={setOpenId}
          />
        )
      ) : (
        <AgendaWeekView
          items={items}
          weekKeys={weekDateKeys(span.startKey)}
          today={today}
          zone={zone}
          locale={locale}
          showPractitioner={isAdmin}
          onOpen={setOpenId}
        />
      )}

      <NewAppointmentModal
        isOpen={booking}
        onClose={() => setBooking(false)}
        snapshot={snapshot}
        isAdmin={isAdmin}
        userId={userId}
        initialDateKey={day}
        initialPractitionerId={isAdmin ? filter || null : userId}
        onBooked={(startsAt) => setChosenDay(dateKeyInZone(startsAt, zone))}
      />
      <AppointmentDetailModal
        appointmentId={openId}
        onClose={() => setOpenId(null)}
        snapshot={snapshot}
        role={role}
        userId={userId}
      />
    </div>
  );
}
