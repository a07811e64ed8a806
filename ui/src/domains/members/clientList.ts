/** What the members list shows of the store's rows: filtering, ordering, counts and the view to draw. */
import { foldForSearch } from "../../components/currency";
import type { ClientRow } from "./clientRow";
import type { ClientFilter } from "./memberStore";
import { PAYMENT_STATUSES, type PaymentStatus } from "./paymentState";

/** Join requests first, then those who owe, then everyone else. */
export const PAYMENT_STATUS_RANK: Readonly<Record<PaymentStatus, number>> = {
  pending: 0,
  overdue: 1,
  dueToday: 2,
  upToDate: 3,
  paused: 3,
  noPlan: 3,
  inactive: 3,
};

export const clientInviteRoles = ["client"] as const;

/** The status filter's options, in the order the select lists them. */
export const STATUS_FILTER_OPTIONS = ["all", "upToDate", "dueToday", "overdue", "paused", "noPlan", "pending", "inactive"] as const;

export type MembersListView = "table" | "noMatch" | "empty";

export function clientDisplayName(profile: { fullName?: string | null; email: string }): string {
  return profile.fullName ? profile.fullName : profile.email;
}

function matchesSearch(row: ClientRow, query: string): boolean {
  if (query === "") return true;
  return foldForSearch(row.profile.fullName ?? "").includes(query) || foldForSearch(row.profile.email).includes(query);
}

// Accents and case do not count: "fernandez" finds "Fernández".
function searchQuery(search: string): string {
  return foldForSearch(search);
}

export function visibleClients(rows: readonly ClientRow[], filter: ClientFilter): ClientRow[] {
  const query = searchQuery(filter.search);
  const kept = rows.filter((row) => (filter.status === "all" || row.paymentStatus === filter.status) && matchesSearch(row, query));
  // Array.prototype.sort is stable, so equal ranks keep the store's newest-join-first order.
  return kept.sort((a, b) => PAYMENT_STATUS_RANK[a.paymentStatus] - PAYMENT_STATUS_RANK[b.paymentStatus]);
}

export type ClientStatusCounts = Record<"all" | PaymentStatus, number>;

export function clientStatusCounts(rows: readonly ClientRow[], search: string): ClientStatusCounts {
  const counts = Object.fromEntries([["all", 0], ...PAYMENT_STATUSES.map((status) => [status, 0])]) as ClientStatusCounts;
  const query = searchQuery(search);
  for (const row of rows) {
    if (!matchesSearch(row, query)) continue;
    counts.all += 1;
    counts[row.paymentStatus] += 1;
  }
  return counts;
}

export function isFilterActive(filter: ClientFilter): boolean {
  return filter.search.trim() !== "" || filter.status !== "all";
}

export function membersListView(input: {
  booted: boolean;
  loading: boolean;
  visibleCount: number;
  memberCount: number;
  filter: ClientFilter;
}): MembersListView {
  if (!input.booted || input.loading || input.visibleCount > 0) return "table";
  if (input.memberCount > 0 && isFilterActive(input.filter)) return "noMatch";
  return "empty";
}

const JOIN_REQUEST_ERROR_KEYS: Partial<Record<string, string>> = {
  membership_not_pending: "clients.notPending",
  membership_not_allowed: "clients.notAllowed",
};

/** The text key of a refused join-request answer, or null for errors shown through the generic mapper. */
export function joinRequestErrorKey(error: unknown): string | null {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return JOIN_REQUEST_ERROR_KEYS[message] ?? null;
}
