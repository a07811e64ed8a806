/** One listed member and the mapping of its mirror rows. */
import type { Membership, Profile } from "../../backend/mappers";
import type { gymMemberBilling, profiles } from "../../lib/db";
import { DEFAULT_DUES_PERIOD, isDuesPeriod, type DuesPlan } from "./duesArithmetic";
import type { PaymentStatus } from "./paymentState";

/** A member's profile as the mirror holds it: without notification preferences. */
export type ClientProfile = Omit<Profile, "notificationPrefs"> & { role: string };

export interface ClientRow {
  membership: Membership;
  profile: ClientProfile;
  billing: DuesPlan | null;
  paymentStatus: PaymentStatus;
}

type MirrorProfileRow = typeof profiles.$inferSelect;
type MirrorBillingRow = typeof gymMemberBilling.$inferSelect;

function optional(value: string | null): string | undefined {
  return value === null ? undefined : value;
}

export function mapMirrorClientProfile(row: MirrorProfileRow): ClientProfile {
  const createdAt = row.createdAt.toISOString();
  return {
    id: row.id,
    email: row.email,
    fullName: optional(row.fullName),
    role: row.role ?? "client",
    avatarUrl: optional(row.avatarUrl),
    phone: optional(row.phone),
    language: row.language,
    createdAt,
    updatedAt: row.updatedAt ? row.updatedAt.toISOString() : createdAt,
  };
}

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
