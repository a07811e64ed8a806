/** The next five classes that have not ended, with their day, start time and length. */
import { CalendarDays } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Card, EmptyState, Skeleton } from "../../components";
import { localeTag } from "../../lib/format";
import type { WeekClassInstance } from "../classes/classModel";
import { formatClassDay, formatClassTime } from "./classFormat";

export interface UpcomingClassesCardProps {
  /** Already the upcoming classes, soonest first. */
  classes: readonly WeekClassInstance[];
  loading: boolean;
}

const SHOWN = 5;

export function UpcomingClassesCard({ classes, loading }: UpcomingClassesCardProps) {
  const { t, i18n } = useTranslation();
  const locale = localeTag(i18n.language);
  const shown = classes.slice(0, SHOWN);
  let body;
  if (loading) {
    body = (
      <div className="flex flex-col gap-2">
        <Skeleton variant="table-row" count={3} />
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <EmptyState
        icon={CalendarDays}
        title={t("dashboard.upcomingClasses.emptyTitle")}
        description={t("dashboard.upcomingClasses.emptyDescription")}
      />
    );
  } else {
    body = (
      <ul className="flex flex-col divide-y divide-border" data-upcoming-classes="">
        {shown.map((instance) => (
          <li key={instance.id} className="flex items-center justify-between gap-4 py-2">
            <div>
              <div className="text-sm font-medium text-text">{instance.name}</div>
              <div className="text-xs text-text-secondary">
                {`${formatClassDay(instance.date, locale)} · ${formatClassTime(instance.startTime)}`}
              </div>
            </div>
            <span className="text-sm text-text-secondary">{`${instance.durationMin}m`}</span>
          </li>
        ))}
      </ul>
    );
  }
  return <Card header={<h2 className="text-lg font-semibold text-text">{t("dashboard.upcomingClasses.title")}</h2>}>{body}</Card>;
}
