/** How a notice about a dropped change names its record, in the user's language. */
import { formatCurrency, formatDateKey } from "../lib/format";
import type { RemovedRowLabel } from "../sync/push/removedRowLabels";

// 2026-01-04 was a Sunday: weekday n is n days later.
const SUNDAY_UTC = Date.UTC(2026, 0, 4);
const DAY_MS = 86_400_000;

function weekdayName(weekday: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { weekday: "long", timeZone: "UTC" }).format(SUNDAY_UTC + weekday * DAY_MS);
}

/** Null when the label says nothing; the notice then names only the kind of record. */
export function removedRowName(label: RemovedRowLabel | null, locale: string): string | null {
  if (!label) return null;
  const parts: string[] = [];
  if (label.name) parts.push(label.name);
  if (label.amount !== undefined && label.currency) {
    const amount = formatCurrency(label.amount, label.currency, locale);
    if (amount) parts.push(amount);
  }
  const when: string[] = [];
  if (label.weekday !== undefined && label.weekday >= 0 && label.weekday <= 6) when.push(weekdayName(label.weekday, locale));
  if (label.date) when.push(formatDateKey(label.date, locale));
  if (label.startsAt !== undefined) {
    when.push(new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(label.startsAt));
  }
  if (label.time) when.push(label.time);
  if (when.length > 0) parts.push(when.join(" "));
  return parts.length > 0 ? parts.join(" · ") : null;
}
