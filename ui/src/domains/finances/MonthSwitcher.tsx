import { ChevronLeft, ChevronRight } from "lucide-react";
import { Button } from "../../components";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatMonthTitle } from "./financeFormat";
import { addMonthsUtc, gymMonthStart } from "./financeMonths";

export interface MonthSwitcherProps {
  value: Date;
  onChange: (month: Date) => void;
  locale?: string;
  /** The gym's zone: its today is the current month. */
  timeZone?: string | null;
  now?: () => number;
}

export function MonthSwitcher({ value, onChange, locale, timeZone, now = Date.now }: MonthSwitcherProps) {
  const { t, i18n } = useAppTranslation();
  const shownLocale = locale ?? localeTag(i18n.language);
  const jumpToCurrent = () => {
    onChange(gymMonthStart(timeZone, now()));
  };
  return (
    <div className="inline-flex items-center gap-1">
      <Button
        variant="ghost"
        size="sm"
        aria-label={t("finances.month.prev")}
        icon={<ChevronLeft className="h-4 w-4" aria-hidden="true" />}
        onClick={() => onChange(addMonthsUtc(value, -1))}
      />
      <Button variant="ghost" size="sm" className="min-w-40" onClick={jumpToCurrent}>
        {formatMonthTitle(value, shownLocale)}
      </Button>
      <Button
        variant="ghost"
        size="sm"
        aria-label={t("finances.month.next")}
        icon={<ChevronRight className="h-4 w-4" aria-hidden="true" />}
        onClick={() => onChange(addMonthsUtc(value, 1))}
      />
    </div>
  );
}
