/** The bookings tab: the shown week's classes to pick from, and the attendee list of the picked one. */
import { CalendarX } from "lucide-react";
import { Card, EmptyState } from "../../components";
import { formatDateKey } from "../../lib/format";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { localeTag } from "../../i18n";
import { AttendanceList } from "./AttendanceList";
import type { AttendanceMark, ClassBooking, WeekClassInstance } from "./classModel";
import type { MemberProfile } from "./classPeople";
import { shortTime } from "./weekHeadings";

export interface BookingsTabProps {
  instances: readonly WeekClassInstance[];
  selectedId: string | null;
  bookings: readonly ClassBooking[] | undefined;
  profilesById: ReadonlyMap<string, MemberProfile>;
  onSelect(instanceId: string): void;
  onMarkAttendance(bookingId: string, status: AttendanceMark): void;
}

export function BookingsTab({ instances, selectedId, bookings, profilesById, onSelect, onMarkAttendance }: BookingsTabProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  if (instances.length === 0) {
    return (
      <Card>
        <EmptyState
          icon={CalendarX}
          title={t("classes.bookings.empty.noInstancesTitle")}
          description={t("classes.bookings.empty.noInstancesDescription")}
        />
      </Card>
    );
  }
  const selected = instances.find((instance) => instance.id === selectedId) ?? null;
  return (
    <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]">
      <Card header={<h2 className="text-base font-semibold">{t("classes.bookings.pickInstance")}</h2>}>
        <ul className="flex flex-col gap-1">
          {instances.map((instance) => (
            <li key={instance.id}>
              <button
                type="button"
                aria-pressed={instance.id === selectedId}
                className={`w-full rounded-lg px-3 py-2 text-left text-sm ${instance.id === selectedId ? "bg-primary/10 font-medium" : "hover:bg-surface-hover"}`}
                onClick={() => onSelect(instance.id)}
              >
                <div>{instance.name}</div>
                <div className="text-xs text-text-muted">
                  {formatDateKey(instance.date, locale)} · {shortTime(instance.startTime)}
                </div>
              </button>
            </li>
          ))}
        </ul>
      </Card>
      <Card>
        {selected ? (
          <AttendanceList
            bookings={bookings ?? []}
            profilesById={profilesById}
            classDate={selected.date}
            maxCapacity={selected.maxCapacity}
            onMarkAttendance={onMarkAttendance}
          />
        ) : (
          <EmptyState icon={CalendarX} title={t("classes.bookings.pickInstance")} description={t("classes.bookings.pickInstanceDescription")} />
        )}
      </Card>
    </div>
  );
}
