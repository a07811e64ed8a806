/** The practitioners tab: everyone who can deliver services, with what they hold. */
import { CalendarClock, HandHeart } from "lucide-react";
import { Badge, Button, Card, EmptyState } from "../../../components";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { practitionerRoster } from "../practitionerRoster";
import type { PractitionerRosterEntry, ServicesSnapshot } from "../servicesModel";

export interface PractitionersTabProps {
  snapshot: ServicesSnapshot;
  onInvite(): void;
  onSchedule(entry: PractitionerRosterEntry): void;
}

export function PractitionersTab({ snapshot, onInvite, onSchedule }: PractitionersTabProps) {
  const { t } = useAppTranslation();
  const roster = practitionerRoster(snapshot);
  if (roster.length === 0) {
    return (
      <Card>
        <EmptyState
          icon={HandHeart}
          title={t("services.practitioners.empty.title")}
          description={t("services.practitioners.empty.description")}
          action={{ label: t("services.practitioners.invite"), onClick: onInvite }}
        />
      </Card>
    );
  }
  return (
    <div className="flex flex-col gap-4">
      {roster.map((entry) => {
        const summary = [
          t("services.practitioners.summaryServices", { count: snapshot.assignments.filter((a) => a.practitionerId === entry.id).length }),
          t("services.practitioners.summaryWindows", { count: snapshot.availability.filter((w) => w.practitionerId === entry.id).length }),
          t("services.practitioners.summaryTimeOff", { count: snapshot.timeOff.filter((o) => o.practitionerId === entry.id).length }),
        ].join(" · ");
        return (
          <Card key={entry.id}>
            <div className="flex flex-wrap items-center justify-between gap-3" data-practitioner-id={entry.id}>
              <div className="flex flex-col gap-1">
                <div className="flex flex-wrap items-center gap-2">
                  <h3 className="text-base font-semibold text-text">{entry.name}</h3>
                  <Badge variant="neutral">{t(`roles.${entry.role}`)}</Badge>
                  {entry.pending && <Badge variant="warning">{t("services.practitioners.invited")}</Badge>}
                </div>
                <p className="text-sm text-text-secondary">{summary}</p>
              </div>
              <Button
                variant="outline"
                size="sm"
                icon={<CalendarClock className="h-4 w-4" aria-hidden />}
                onClick={() => onSchedule(entry)}
              >
                {t("services.practitioners.schedule")}
              </Button>
            </div>
          </Card>
        );
      })}
    </div>
  );
}
