/** Member rows for screen and list tests. */
import type { ClientRow } from "./clientRow";
import type { DuesPlan } from "./duesArithmetic";
import type { PaymentStatus } from "./paymentState";

export interface ClientRowInput {
  id: string;
  name?: string;
  email?: string;
  status: PaymentStatus;
  joinedAt?: string;
  plan?: Partial<DuesPlan> | null;
}

export function duesPlanFixture(profileId: string, patch: Partial<DuesPlan> = {}): DuesPlan {
  return {
    id: `plan-${profileId}`,
    gymId: "g-1",
    profileId,
    amount: 30,
    currency: "EUR",
    period: "monthly",
    cycleStart: "2026-01-10",
    paidThrough: null,
    status: "active",
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    ...patch,
  };
}

export function clientRowFixture(input: ClientRowInput): ClientRow {
  const email = input.email ?? `${input.id}@gym.test`;
  const joinedAt = input.joinedAt ?? "2026-01-01T10:00:00.000Z";
  return {
    membership: {
      id: `m-${input.id}`,
      gymId: "g-1",
      profileId: input.id,
      role: "client",
      status: input.status === "pending" ? "pending" : input.status === "inactive" ? "inactive" : "active",
      joinedAt,
      createdAt: joinedAt,
      updatedAt: joinedAt,
    },
    profile: {
      id: input.id,
      email,
      fullName: input.name,
      role: "client",
      language: "en",
      createdAt: joinedAt,
      updatedAt: joinedAt,
    },
    billing: input.plan === undefined || input.plan === null ? null : duesPlanFixture(input.id, input.plan),
    paymentStatus: input.status,
  };
}
