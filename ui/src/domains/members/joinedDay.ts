/** The day a member joined, as the gym's calendar has it. */
import { todayInTimeZone } from "../../lib/format";

/** Date key of the joining instant in the gym's zone; the stored text's first ten characters when it is no instant. */
export function joinedDayKey(joinedAt: string, timeZone: string | null | undefined): string {
  const instant = Date.parse(joinedAt);
  return Number.isNaN(instant) ? joinedAt.slice(0, 10) : todayInTimeZone(timeZone, instant);
}
