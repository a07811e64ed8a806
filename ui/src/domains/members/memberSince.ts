/** How long ago a member joined, in words: "today" on the day itself rather than "0 days ago". */
import { formatElapsedSince } from "../../lib/format";

const DAY_MS = 86_400_000;

export function memberSinceDuration(joinedMs: number, locale: string, nowMs: number = Date.now()): string {
  if (nowMs - joinedMs < DAY_MS) return new Intl.RelativeTimeFormat(locale, { numeric: "auto" }).format(0, "day");
  return formatElapsedSince(joinedMs, locale, nowMs);
}
