const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

function relativeFormatter(language: string): Intl.RelativeTimeFormat {
  let locale = "en";
  try {
    if (Intl.RelativeTimeFormat.supportedLocalesOf([language]).length > 0) locale = language;
  } catch {
    // Not a valid language tag: English it is.
  }
  return new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
}

function localDayNumber(instant: number): number {
  const date = new Date(instant);
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / DAY_MS;
}

/** How long ago an entry arrived, in words of the UI language ("now", "15 minutes ago", "yesterday"). */
export function formatInboxTime(instant: number, now: number, language: string): string {
  const difference = now - instant;
  if (!Number.isFinite(difference)) return "—";
  const rtf = relativeFormatter(language);
  const minutes = Math.floor(Math.max(difference, 0) / MINUTE_MS);
  if (minutes < 1) return rtf.format(0, "second");
  if (minutes < 60) return rtf.format(-minutes, "minute");
  // The minute rule comes first, so a few minutes across midnight still read as minutes.
  const days = Math.round(localDayNumber(now) - localDayNumber(instant));
  if (days === 0) return rtf.format(-Math.floor(minutes / 60), "hour");
  if (days < 14) return rtf.format(-days, "day");
  if (days < 60) return rtf.format(-Math.floor(days / 7), "week");
  return rtf.format(-Math.floor(days / 30), "month");
}
