/** The collapsible list of ended series, each with reactivate and delete. */
import { useState } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { Button, Card } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { localeTag } from "../../i18n";
import type { ClassTemplate } from "./classModel";
import { classWeekdayName, shortTime } from "./weekHeadings";

export interface EndedSeriesProps {
  templates: readonly ClassTemplate[];
  onReactivate(template: ClassTemplate): void;
  onDelete(template: ClassTemplate): void;
}

export function EndedSeries({ templates, onReactivate, onDelete }: EndedSeriesProps) {
  const { t, i18n } = useAppTranslation();
  const [open, setOpen] = useState(false);
  const locale = localeTag(i18n.language);
  if (templates.length === 0) return null;
  return (
    <Card>
      <button type="button" className="flex w-full items-center gap-2 text-left font-semibold" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        {open ? <ChevronDown className="h-4 w-4" aria-hidden="true" /> : <ChevronRight className="h-4 w-4" aria-hidden="true" />}
        {t("classes.schedule.endedTitle", { count: templates.length })}
      </button>
      {open && (
        <ul className="mt-3 flex flex-col divide-y divide-border">
          {templates.map((template) => (
            <li key={template.id} className="flex items-center justify-between gap-2 py-2 text-sm" data-testid="ended-series">
              <span>
                {template.name} · {classWeekdayName(template.dayOfWeek, locale)} {shortTime(template.startTime)}
              </span>
              <span className="flex gap-2">
                <Button variant="outline" size="sm" onClick={() => onReactivate(template)}>
                  {t("classes.schedule.reactivate")}
                </Button>
                <Button variant="dangerGhost" size="sm" onClick={() => onDelete(template)}>
                  {t("common.delete")}
                </Button>
              </span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
