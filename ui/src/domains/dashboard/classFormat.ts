/** The day and start time of a class as the dashboard lists them. */

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})/;
const CLOCK = /^(\d{1,2}):(\d{2})(?::\d{2}(?:\.\d+)?)?$/;

/** "Wed, 16 Dec" for a text that begins with a day key; anything else comes back as it is. */
export function formatClassDay(dayKey: string, locale: string): string {
  const match = DAY_KEY.exec(dayKey);
  if (!match) return dayKey;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(year, month - 1, day);
  try {
    return new Intl.DateTimeFormat(locale, { weekday: "short", day: "numeric", month: "short" }).format(date);
  } catch {
    return dayKey;
  }
}

/** "07:30" from "07:30", "07:30:00" or "07:30:00.000"; any other text as it comes. */
export function formatClassTime(text: string): string {
  const match = CLOCK.exec(text);
  return match ? `${match[1].padStart(2, "0")}:${match[2]}` : text;
}
