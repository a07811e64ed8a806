/** One listed member and the mapping of its mirror rows. */
import { mirrorProfile, type Membership, type MirrorProfile } from "../../backend/mappers";
import type { gymMemberBilling, profiles } from "../../lib/db";
import { DEFAULT_DUES_PERIOD, isDuesPeriod, type DuesPlan } from "./duesArithmetic";
import type { PaymentStatus } from "./paymentState";

/** A member's profile as the mirror holds it: without notification preferences. */
export type ClientProfile = MirrorProfile;

export interface ClientRow {
  membership: Membership;
  profile: ClientProfile;
  billing: DuesPlan | null;
  paymentStatus: PaymentStatus;
}

type MirrorProfileRow = typeof profiles.$inferSelect;
type MirrorBillingRow = typeof gymMemberBilling.$inferSelect;


export const mapMirrorClientProfile: (row: MirrorProfileRow) => ClientProfile = mirrorProfile;

export function mapMirrorDuesPlan(row: MirrorBillingRow): DuesPlan {
  return {
    id: row.id,
    gymId: row.gymId,
    profileId: row.profileId,
    amount: Number(row.amount),
    currency: row.currency,
    period: isDuesPeriod(row.period) ? row.period : DEFAULT_DUES_PERIOD,
    cycleStart: row.cycleStart,
    paidThrough: row.paidThrough,
    status: row.status === "paused" ? "paused" : "active",
    createdAt: row.createdAt.toISOString(),
    updatedAt: row.updatedAt.toISOString(),
  };
}
