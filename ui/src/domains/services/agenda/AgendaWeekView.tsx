/** One Monday-to-Sunday week of the agenda as seven day cells. */
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatDateKeyShort, formatTimeInZone, shiftDateKey, zonedWallTimeToInstant } from "../../../lib/time/zonedTime";
import type { AgendaItem } from "./agendaItems";

export interface AgendaWeekViewProps {
  items: readonly AgendaItem[];
  weekKeys: readonly string[];
  today: string;
  zone: string;
  locale: string;
  showPractitioner: boolean;
  onOpen(appointmentId: string): void;
}

export function AgendaWeekView({ items, weekKeys, today, zone, locale, showPractitioner, onOpen }: AgendaWeekViewProps) {
  const { t } = useAppTranslation();
  return (
    <div className="grid grid-cols-1 gap-2 md:grid-cols-7">
      {weekKeys.map((dayKey) => {
        const from = +zonedWallTimeToInstant(dayKey, "00:00", zone);
        const to = +zonedWallTimeToInstant(shiftDateKey(dayKey, 1), "00:00", zone);
        const own = items.filter((i) => +i.appointment.startsAt >= from && +i.appointment.startsAt < to);
        return (
          <section
            key={dayKey}
            className={`flex min-h-32 min-w-0 flex-col gap-1 rounded-lg border bg-surface p-2 ${dayKey === today ? "border-primary" : "border-border"}`}
          >
            <h3 className="text-xs font-medium text-text-secondary">{formatDateKeyShort(dayKey, locale)}</h3>
            {own.length === 0 ? (
              // A seventh of a narrow window is narrower than some languages' words: they break inside the day.
              <p data-empty-week-day="" className="text-xs text-text-secondary hyphens-auto wrap-anywhere">
                {t("services.agenda.emptyWeekDay")}
              </p>
            ) : (
              own.map((item) => {
                const seated = item.attendees.filter((a) => a.status !== "cancelled");
                const time = formatTimeInZone(item.appointment.startsAt, zone, locale);
                const service = item.service?.name ?? "";
                const patients = seated.length > 0 ? seated.map((a) => a.patientName).join(", ") : t("services.agenda.noAttendees");
                const practitioner = showPractitioner ? item.practitionerName : "";
                // A seventh of a narrow window holds a word or two: each line is cut and the title holds the whole.
                return (
                  <button
                    key={item.appointment.id}
                    type="button"
                    title={[time, service, patients, practitioner].filter(Boolean).join(" · ")}
                    className="min-w-0 rounded-md bg-primary/10 p-1 text-left text-xs text-text hover:bg-primary/20"
                    onClick={() => onOpen(item.appointment.id)}
                  >
                    <span className="block font-medium">{time}</span>
                    <span className="block truncate font-medium">{service}</span>
                    <span className="block truncate">{patients}</span>
                    {practitioner && <span className="block truncate text-text-secondary">{practitioner}</span>}
                  </button>
                );
              })
            )}
          </section>
        );
      })}
    </div>
  );
}
