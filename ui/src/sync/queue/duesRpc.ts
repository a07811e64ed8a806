/** Dues server functions: their arguments, the pull's guard on dues plans, and compensation. */
import { type HardDeleteRow, type MarkUnremovedRows, type RecordFailure, type RpcQueueEntry } from "../rpcTypes";

export const DUES_RPC_FNS = ["register_dues_payment", "create_dues_plan_with_first_payment"] as const;

export interface DuesPaymentInput {
  amount: number;
  categoryId: string;
  transactionDate: string;
}

export function registerDuesPaymentArgs(billingId: string, payment: DuesPaymentInput, idempotencyKey: string) {
  return {
    p_billing_id: billingId,
    p_amount: payment.amount,
    p_category_id: payment.categoryId,
    p_paid_on: payment.transactionDate,
    p_idempotency_key: idempotencyKey,
  };
}

export interface DuesPlanInput {
  id: string;
  gymId: string;
  profileId: string;
  amount: number;
  currency: string;
  period: string;
  cycleStart: string;
}

export function createDuesPlanWithFirstPaymentArgs(plan: DuesPlanInput, categoryId: string, idempotencyKey: string) {
  return {
    p_billing_id: plan.id,
    p_gym_id: plan.gymId,
    p_profile_id: plan.profileId,
    p_amount: plan.amount,
    p_currency: plan.currency,
    p_period: plan.period,
    p_cycle_start: plan.cycleStart,
    p_category_id: categoryId,
    p_idempotency_key: idempotencyKey,
  };
}

export interface UpsertDuesBillingRowsInput<Row> {
  rows: readonly Row[];
  queueConfirmedEmpty: boolean;
  upsert: (row: Row) => Promise<unknown>;
}

/** While a dues payment is queued the local plans hold optimistic paid-through days: write none. */
export async function upsertDuesBillingRows<Row>(input: UpsertDuesBillingRowsInput<Row>): Promise<number> {
  if (input.queueConfirmedEmpty !== true) return 0;
  for (const row of input.rows) {
    await input.upsert(row);
  }
  return input.rows.length;
}

export interface DuesCompensationDeps {
  hardDeleteRow: HardDeleteRow;
  recordFailure: RecordFailure;
  markUnremovedRows?: MarkUnremovedRows;
}

export function isDuesRpc(fn: string): boolean {
  return (DUES_RPC_FNS as readonly string[]).includes(fn);
}

/** Removes the optimistic payment row of a dues call; answers whether nothing is left of it. */
export async function removeDuesOptimisticRows(entry: RpcQueueEntry, deps: Pick<DuesCompensationDeps, "hardDeleteRow">): Promise<boolean> {
  const key = entry.args.p_idempotency_key;
  if (!isDuesRpc(entry.fn) || typeof key !== "string") return true;
  try {
    await deps.hardDeleteRow("gym_finances", key);
    return true;
  } catch (deleteError) {
    console.error("[gym-sync] could not discard the optimistic payment row:", deleteError);
    return false;
  }
}

export async function compensateDuesRpc(entry: RpcQueueEntry, error: unknown, deps: DuesCompensationDeps): Promise<void> {
  if (!isDuesRpc(entry.fn)) return;
  if (!(await removeDuesOptimisticRows(entry, deps))) await deps.markUnremovedRows?.(entry);
  const billing = entry.args.p_billing_id;
  deps.recordFailure("gym_member_billing", { id: typeof billing === "string" ? billing : entry.id }, error, { id: entry.id, fn: entry.fn });
}
