/** Seven day columns of the shown week with their classes. */
import { Badge, Skeleton } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { localeTag } from "../../i18n";
import { addDaysToDateKey } from "./classDates";
import { ClassCard } from "./ClassCard";
import type { WeekClassInstance } from "./classModel";
import { weekColumnDate } from "./weekHeadings";

export interface WeekGridProps {
  weekKey: string;
  todayIso: string;
  instancesByDate: ReadonlyMap<string, WeekClassInstance[]>;
  showSkeletons: boolean;
  onOpen(instance: WeekClassInstance): void;
  onEdit(instance: WeekClassInstance): void;
}

export function WeekGrid({ weekKey, todayIso, instancesByDate, showSkeletons, onOpen, onEdit }: WeekGridProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  return (
    // Columns follow the room the grid has (sidebar open or not), so seven only when a class card can hold its buttons.
    <div className="@container">
      <div className="grid grid-cols-1 gap-3 @xl:grid-cols-2 @3xl:grid-cols-4 @[68rem]:grid-cols-7">
        {[0, 1, 2, 3, 4, 5, 6].map((offset) => {
          const dateKey = addDaysToDateKey(weekKey, offset);
          const isToday = dateKey === todayIso;
          const classes = instancesByDate.get(dateKey) ?? [];
          return (
            <section
              key={dateKey}
              aria-label={t(`classes.days.${offset}`)}
              data-testid="week-day"
              className={`flex flex-col gap-2 rounded-xl border p-2 ${isToday ? "border-primary bg-primary/5" : "border-border"}`}
            >
              <header className="flex flex-wrap items-start justify-between gap-1">
                <div className="min-w-0">
                  <h3 className="text-sm font-semibold">{t(`classes.days.${offset}`)}</h3>
                  <p className="text-xs text-text-muted" data-testid="week-day-date">
                    {weekColumnDate(weekKey, offset, locale)}
                  </p>
                </div>
                {isToday && <Badge variant="success">{t("classes.week.todayBadge")}</Badge>}
              </header>
              {showSkeletons ? (
                <>
                  <Skeleton variant="card" />
                  <Skeleton variant="card" />
                </>
              ) : classes.length === 0 ? (
                <p className="text-xs text-text-muted">{t("classes.week.noClasses")}</p>
              ) : (
                classes.map((instance) => (
                  <ClassCard key={instance.id} instance={instance} onOpen={() => onOpen(instance)} onEdit={() => onEdit(instance)} />
                ))
              )}
            </section>
          );
        })}
      </div>
    </div>
  );
}
