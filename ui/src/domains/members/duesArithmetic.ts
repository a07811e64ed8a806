/** Calendar arithmetic of dues plans: due-date schedules, payment states and owed amounts. */
import { fromCents, timesCents } from "../../lib/money/money";

export const DUES_PERIODS = ["weekly", "monthly", "quarterly", "yearly"] as const;
export type DuesPeriod = (typeof DUES_PERIODS)[number];
export const DEFAULT_DUES_PERIOD: DuesPeriod = "monthly";

export const DUES_PERIOD_MONTHS = { monthly: 1, quarterly: 3, yearly: 12 } as const;

export const DUES_OWED_PERIODS_CAP = 1000;

export type DuesPlanStatus = "active" | "paused";

export interface DuesPlan {
  id: string;
  gymId: string;
  profileId: string;
  amount: number;
  currency: string;
  period: DuesPeriod;
  /** Date key of the first due date; the schedule is anchored on it. */
  cycleStart: string;
  /** Due date of the oldest unpaid period; null while nothing has been paid. */
  paidThrough: string | null;
  status: DuesPlanStatus;
  createdAt: string;
  updatedAt: string;
}

export type DuesStateName = "paused" | "upToDate" | "dueToday" | "overdue";

export interface DuesState {
  state: DuesStateName;
  nextDueDate: string;
  periodsOwed: number;
  amountOwed: number;
}

const DAY_MS = 86_400_000;

export function isDuesPeriod(value: unknown): value is DuesPeriod {
  return typeof value === "string" && (DUES_PERIODS as readonly string[]).includes(value);
}

interface CalendarDay {
  year: number;
  month: number;
  day: number;
}

function readDateKey(key: string): CalendarDay {
  const [year, month, day] = key.split("-").map(Number);
  return { year, month, day };
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

function writeDateKey({ year, month, day }: CalendarDay): string {
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

function dayNumber(key: string): number {
  const { year, month, day } = readDateKey(key);
  return Date.UTC(year, month - 1, day) / DAY_MS;
}

function fromDayNumber(days: number): string {
  const date = new Date(days * DAY_MS);
  return writeDateKey({ year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() });
}

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export function daysBetweenDateKeys(a: string, b: string): number {
  return Math.round(dayNumber(a) - dayNumber(b));
}

export function addDuesPeriods(dateKey: string, period: DuesPeriod, n: number): string {
  if (period === "weekly") return fromDayNumber(dayNumber(dateKey) + 7 * n);
  const { year, month, day } = readDateKey(dateKey);
  const t = month - 1 + DUES_PERIOD_MONTHS[period] * n;
  const targetYear = year + Math.floor(t / 12);
  const targetMonth = (((t % 12) + 12) % 12) + 1;
  return writeDateKey({ year: targetYear, month: targetMonth, day: Math.min(day, daysInMonth(targetYear, targetMonth)) });
}

function estimatedSteps(cycleStart: string, period: DuesPeriod, target: string): number {
  if (period === "weekly") return Math.floor(daysBetweenDateKeys(target, cycleStart) / 7);
  const from = readDateKey(cycleStart);
  const to = readDateKey(target);
  const months = (to.year - from.year) * 12 + (to.month - from.month);
  return Math.floor(months / DUES_PERIOD_MONTHS[period]);
}

/**
 * The scheduled due date after `dueDate`. Always counted from the cycle start, so month-end
 * anchors survive short months and an off-schedule date snaps back onto the schedule.
 */
export function advanceDuesDate(cycleStart: string, period: DuesPeriod, dueDate: string): string {
  const target = addDuesPeriods(dueDate, period, 1);
  let k = Math.max(1, estimatedSteps(cycleStart, period, target));
  while (addDuesPeriods(cycleStart, period, k) < target) k += 1;
  while (k > 1 && addDuesPeriods(cycleStart, period, k - 1) >= target) k -= 1;
  return addDuesPeriods(cycleStart, period, k);
}

export function nextDueDateOf(plan: Pick<DuesPlan, "paidThrough" | "cycleStart">): string {
  return plan.paidThrough ?? plan.cycleStart;
}

/** The paid-through date after one more period is paid. */
export function nextPaidThrough(plan: Pick<DuesPlan, "cycleStart" | "period" | "paidThrough">): string {
  return advanceDuesDate(plan.cycleStart, plan.period, nextDueDateOf(plan));
}

export function computeDues(
  plan: Pick<DuesPlan, "amount" | "period" | "cycleStart" | "paidThrough" | "status">,
  today: string,
): DuesState {
  const nextDueDate = nextDueDateOf(plan);
  const settled = (state: DuesStateName): DuesState => ({ state, nextDueDate, periodsOwed: 0, amountOwed: 0 });
  if (plan.status === "paused") return settled("paused");
  if (nextDueDate > today) return settled("upToDate");
  if (nextDueDate === today) return settled("dueToday");
  let count = 0;
  let due = nextDueDate;
  while (due < today && count < DUES_OWED_PERIODS_CAP) {
    count += 1;
    due = advanceDuesDate(plan.cycleStart, plan.period, due);
  }
  return { state: "overdue", nextDueDate, periodsOwed: count, amountOwed: fromCents(timesCents(plan.amount, count)) };
}
