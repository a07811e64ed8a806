/**
 * The core pull's prunes: local rows of a gym the server no longer has, removed only after a read
 * that cannot have missed any: every page answered.
 */
import { type PullContext, textIds } from "./pullContext";
import { PullStoppedError } from "./pullGeneration";
import { deleteMissingRows, type PruneScope } from "./missingRows";
import type { ServerRecord } from "./rowWriter";

const LOG = "[gym-sync]";

/** The gym tables the core pull reads whole, and whether each has tombstones. */
const GYM_TABLES = {
  gym_memberships: true,
  gym_invite_codes: true,
  professional_clients: false,
  gym_class_templates: true,
  gym_class_instances: true,
  finance_categories: false,
  gym_finances: true,
  gym_member_billing: true,
} as const;

export type PrunedGymTable = keyof typeof GYM_TABLES;

async function pruneRows(
  ctx: PullContext,
  scope: PruneScope,
  label: string,
  serverIds: readonly string[],
  queueEmpty: boolean,
): Promise<void> {
  if (!queueEmpty) return;
  if (!ctx.isCurrent()) throw new PullStoppedError();
  try {
    await deleteMissingRows(scope, serverIds);
  } catch (error) {
    ctx.logger.error(`${LOG} prune ${label} failed${NO_COLON.has(scope.table) ? "" : ":"}`, error);
  }
}

// Log lines that have always been written without the colon, and that log readers match.
const NO_COLON: ReadonlySet<string> = new Set(["gym_class_templates", "finance_categories"]);

// A cancelled invitation stays as a tombstone that is never pushed while its queued call waits.
const SETTLED_TOMBSTONES: ReadonlySet<PrunedGymTable> = new Set(["gym_memberships"]);

function gymScope(table: PrunedGymTable, gymId: string): PruneScope {
  return { table, scopeColumn: "gym_id", scopeValue: gymId, tombstones: GYM_TABLES[table], settledTombstones: SETTLED_TOMBSTONES.has(table) };
}

/** The gym's rows of a table after a read that came to its end, every page answered; a failed read never comes here. */
export async function pruneCompleteGymRead(
  ctx: PullContext,
  table: PrunedGymTable,
  gymId: string,
  rows: readonly ServerRecord[],
  queueEmpty: boolean,
): Promise<void> {
  await pruneRows(ctx, gymScope(table, gymId), `${table}(${gymId})`, textIds(rows), queueEmpty);
}

/** Memberships are read page by page; an empty answer never means that everybody left. */
export async function pruneGymMemberships(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  if (rows.length === 0) return;
  await pruneCompleteGymRead(ctx, "gym_memberships", gymId, rows, queueEmpty);
}

export async function pruneClassTemplates(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  await pruneCompleteGymRead(ctx, "gym_class_templates", gymId, rows, queueEmpty);
}

export async function pruneFinanceCategories(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  await pruneCompleteGymRead(ctx, "finance_categories", gymId, rows, queueEmpty);
}

/**
 * Bookings are read by the classes they belong to, so only bookings of the classes read can be
 * judged; `bookingIds` is every chunk's answer.
 */
export async function pruneClassBookings(
  ctx: PullContext,
  gymId: string,
  instanceIds: readonly string[],
  bookingIds: readonly string[],
  queueEmpty: boolean,
): Promise<void> {
  if (instanceIds.length === 0) return;
  await pruneRows(
    ctx,
    { table: "gym_class_bookings", scopeColumn: "instance_id", scopeValue: instanceIds, tombstones: false },
    `gym_class_bookings(${gymId})`,
    bookingIds,
    queueEmpty,
  );
}
