/** One class in the week grid: time, name, seats or status, and its edit and bookings buttons. */
import { Button } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { classOccupancy } from "./classOccupancy";
import type { WeekClassInstance } from "./classModel";
import { shortTime } from "./weekHeadings";

export interface ClassCardProps {
  instance: WeekClassInstance;
  onOpen(): void;
  onEdit(): void;
}

export function ClassCard({ instance, onOpen, onEdit }: ClassCardProps) {
  const { t } = useAppTranslation();
  const cancelled = instance.status === "cancelled";
  const occupancy = classOccupancy(instance.bookedCount, instance.maxCapacity);
  return (
    <div
      className={`min-w-0 rounded-lg border p-2 text-sm ${cancelled ? "border-danger/40 bg-danger/5 text-danger-fg" : "border-border bg-surface"}`}
      data-testid="class-card"
    >
      <button
        type="button"
        className="w-full text-left"
        aria-label={t("classes.week.openAttendance", { name: instance.name })}
        onClick={onOpen}
      >
        <div className="text-xs text-text-muted">
          {shortTime(instance.startTime)} · {instance.durationMin} {t("classes.instance.minAbbrev")}
        </div>
        <div className={`font-medium [overflow-wrap:anywhere] ${cancelled ? "line-through" : ""}`}>{instance.name}</div>
        {cancelled ? (
          <div className="text-xs">{t("classes.instanceStatus.cancelled")}</div>
        ) : instance.status !== "scheduled" ? (
          <div className="text-xs text-text-muted">{t(`classes.instanceStatus.${instance.status}`)}</div>
        ) : (
          <div className="text-xs text-text-secondary">
            {occupancy.capacity === null
              ? t("classes.week.bookedCount", { count: occupancy.booked })
              : t("classes.week.booked", { booked: occupancy.booked, capacity: occupancy.capacity })}
            {occupancy.full && (
              <>
                {" · "}
                <strong>{t("classes.week.full")}</strong>
              </>
            )}
          </div>
        )}
      </button>
      <div className="mt-2 flex flex-wrap gap-1">
        <Button variant="ghost" size="sm" onClick={onEdit}>
          {t("common.edit")}
        </Button>
        <Button variant="ghost" size="sm" onClick={onOpen}>
          {t("classes.week.bookings")}
        </Button>
      </div>
    </div>
  );
}
