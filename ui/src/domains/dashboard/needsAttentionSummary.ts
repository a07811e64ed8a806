/** What the dashboard flags for review: members waiting, due or overdue (with what they owe) and empty classes today. */
import { fromCents, toCents } from "../../lib/money/money";
import type { WeekClassInstance } from "../classes/classModel";
import type { ClientRow } from "../members/memberStore";
import { clientOwedAmount } from "../members/paymentState";

export interface CurrencyAmount {
  currency: string;
  amount: number;
}

export interface NeedsAttentionSummary {
  pendingApprovals: number;
  overdueMembers: number;
  dueTodayMembers: number;
  overdueByCurrency: CurrencyAmount[];
  emptyClassesToday: number;
}

export interface NeedsAttentionInput {
  clients: readonly Pick<ClientRow, "paymentStatus" | "billing">[];
  instances: readonly Pick<WeekClassInstance, "date" | "status" | "bookedCount">[];
  /** The device's day: classes follow it. */
  todayIso: string;
  /** The gym's day: dues follow it. */
  duesTodayIso: string;
}

export function needsAttentionSummary({ clients, instances, todayIso, duesTodayIso }: NeedsAttentionInput): NeedsAttentionSummary {
  let pendingApprovals = 0;
  let overdueMembers = 0;
  let dueTodayMembers = 0;
  // Added as whole cents so that sums such as 10.50 + 20.25 never drift.
  const owedCents = new Map<string, number>();
  for (const row of clients) {
    if (row.paymentStatus === "pending") pendingApprovals += 1;
    else if (row.paymentStatus === "dueToday") dueTodayMembers += 1;
    else if (row.paymentStatus === "overdue") {
      overdueMembers += 1;
      if (row.billing) {
        const currency = row.billing.currency;
        owedCents.set(currency, (owedCents.get(currency) ?? 0) + toCents(clientOwedAmount(row, duesTodayIso)));
      }
    }
  }
  const overdueByCurrency = [...owedCents]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([currency, cents]) => ({ currency, amount: fromCents(cents) }));
  const emptyClassesToday = instances.filter(
    (instance) => String(instance.date).slice(0, 10) === todayIso && instance.status === "scheduled" && instance.bookedCount === 0,
  ).length;
  return { pendingApprovals, overdueMembers, dueTodayMembers, overdueByCurrency, emptyClassesToday };
}
