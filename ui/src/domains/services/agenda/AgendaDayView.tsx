/** One day of the agenda as an hour grid with one column per practitioner. */
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatTimeInZone, formatTimeRange } from "../../../lib/time/zonedTime";
import type { AgendaItem } from "./agendaItems";
import { AGENDA_HOUR_HEIGHT_PX, agendaHourRange, hourRowStarts, layoutDayLanes } from "./agendaLayout";
import { PaymentStateBadge } from "../packs/PaymentStateBadge";

export interface AgendaDayViewProps {
  items: readonly AgendaItem[];
  columnIds: readonly string[];
  columnName(id: string): string;
  showColumnHeaders: boolean;
  dateKey: string;
  zone: string;
  locale: string;
  onOpen(appointmentId: string): void;
}

export function AgendaDayView({ items, columnIds, columnName, showColumnHeaders, dateKey, zone, locale, onOpen }: AgendaDayViewProps) {
  const { t } = useAppTranslation();
  const range = agendaHourRange(
    items.map((i) => i.appointment),
    zone,
    dateKey,
  );
  const hours = hourRowStarts(dateKey, zone, range);
  const height = hours.length * AGENDA_HOUR_HEIGHT_PX;
  const byId = new Map(items.map((i) => [i.appointment.id, i]));

  return (
    <div className="overflow-x-auto rounded-lg border border-border bg-surface">
      <div className="flex min-w-full">
        <div className="w-14 shrink-0 border-r border-border">
          {showColumnHeaders && <div className="h-8 border-b border-border" />}
          {hours.map((hour) => (
            <div key={+hour} data-hour-row="" className="px-1 text-right text-xs text-text-secondary" style={{ height: AGENDA_HOUR_HEIGHT_PX }}>
              {formatTimeInZone(hour, zone, locale)}
            </div>
          ))}
        </div>
        {columnIds.map((columnId) => {
          const own = items.filter((i) => i.appointment.practitionerId === columnId);
          const blocks = layoutDayLanes(
            own.map((i) => i.appointment),
            zone,
            dateKey,
            range,
          );
          return (
            <div key={columnId} className="min-w-48 flex-1 border-r border-border last:border-r-0">
              {showColumnHeaders && (
                <div className="flex h-8 items-center border-b border-border px-2 text-sm font-medium text-text">
                  {columnName(columnId)}
                </div>
              )}
              <div className="relative" style={{ height }}>
                {hours.map((hour, index) => (
                  <div
                    key={+hour}
                    className="absolute inset-x-0 border-t border-border/60"
                    style={{ top: index * AGENDA_HOUR_HEIGHT_PX }}
                  />
                ))}
                {blocks.map((block) => {
                  const item = byId.get(block.id)!;
                  const seated = item.attendees.filter((a) => a.status !== "cancelled");
                  const color = item.service?.color;
                  return (
                    <button
                      key={block.id}
                      type="button"
                      className="absolute overflow-hidden rounded-md bg-primary/10 px-1 py-0.5 text-left text-xs text-text hover:bg-primary/20"
                      style={{
                        top: `${block.topPct}%`,
                        height: `${block.heightPct}%`,
                        left: `${(block.lane / block.lanes) * 100}%`,
                        width: `${100 / block.lanes}%`,
                        borderLeft: color ? `4px solid ${color}` : undefined,
                      }}
                      onClick={() => onOpen(block.id)}
                    >
                      {/* The badge shares the first line: a short block (45 minutes is 42 pixels) has room for two lines only. */}
                      <span className="flex items-start gap-1">
                        <span className="min-w-0 flex-1 truncate font-medium">
                          {formatTimeRange(item.appointment.startsAt, item.appointment.endsAt, zone, locale)}{" "}
                          {item.service?.name ?? ""}
                        </span>
                        {item.attendees.length === 1 && (
                          <span className="shrink-0">
                            <PaymentStateBadge state={item.attendees[0].payment} />
                          </span>
                        )}
                      </span>
                      <span className="block truncate">
                        {seated.length > 0 ? seated.map((a) => a.patientName).join(", ") : t("services.agenda.noAttendees")}
                      </span>
                      {item.service?.kind === "group" && (
                        <span className="block">
                          {t("services.agenda.seats", { taken: item.seatsTaken, count: item.appointment.capacity })}
                        </span>
                      )}
                    </button>
                  );
                })}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
