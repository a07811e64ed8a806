/** The payment status shown for a member, and what an overdue member owes. */
import type { Membership } from "../../backend/mappers";
import { computeDues, type DuesPlan } from "./duesArithmetic";

export const PAYMENT_STATUSES = ["pending", "inactive", "upToDate", "dueToday", "overdue", "paused", "noPlan"] as const;
export type PaymentStatus = (typeof PAYMENT_STATUSES)[number];

export function isPaymentStatus(value: unknown): value is PaymentStatus {
  return typeof value === "string" && (PAYMENT_STATUSES as readonly string[]).includes(value);
}

function hasExpired(expiresAt: string | null | undefined, nowMs: number): boolean {
  if (expiresAt === null || expiresAt === undefined) return false;
  const instant = Date.parse(expiresAt);
  return !Number.isNaN(instant) && instant <= nowMs;
}

export function memberPaymentStatus(
  membership: Pick<Membership, "status" | "expiresAt">,
  plan: DuesPlan | null,
  today: string,
  nowMs: number = Date.now(),
): PaymentStatus {
  if (membership.status === "pending") return "pending";
  if (membership.status === "inactive" || hasExpired(membership.expiresAt, nowMs)) return "inactive";
  if (plan) return computeDues(plan, today).state;
  return "noPlan";
}

/** What a listed member owes; takes the two fields of a member row it reads. */
export function clientOwedAmount(row: { paymentStatus: PaymentStatus; billing: DuesPlan | null }, today: string): number {
  if (row.paymentStatus !== "overdue" || !row.billing) return 0;
  return computeDues(row.billing, today).amountOwed;
}
