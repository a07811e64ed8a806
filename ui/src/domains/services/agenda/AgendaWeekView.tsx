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
            className={`flex min-h-32 flex-col gap-1 rounded-lg border bg-surface p-2 ${dayKey === today ? "border-primary" : "border-border"}`}
          >
            <h3 className="text-xs font-medium text-text-secondary">{formatDateKeyShort(dayKey, locale)}</h3>
            {own.length === 0 ? (
              <p className="text-xs text-text-secondary">{t("services.agenda.emptyWeekDay")}</p>
            ) : (
              own.map((item) => {
                const seated = item.attendees.filter((a) => a.status !== "cancelled");
                return (
                  <button
                    key={item.appointment.id}
                    type="button"
                    className="rounded-md bg-primary/10 p-1 text-left text-xs text-text hover:bg-primary/20"
                    onClick={() => onOpen(item.appointment.id)}
                  >
                    <span className="block font-medium">
                      {formatTimeInZone(item.appointment.startsAt, zone, locale)} {item.service?.name ?? ""}
                    </span>
                    <span className="block">
                      {seated.length > 0 ? seated.map((a) => a.patientName).join(", ") : t("services.agenda.noAttendees")}
                    </span>
                    {showPractitioner && <span className="block text-text-secondary">{item.practitionerName}</span>}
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
