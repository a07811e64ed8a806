/** The pull's prunes of memberships, class templates and finance categories: local rows the server no longer has. */
import { PRUNE_ROW_CAP, type PullContext, textIds } from "./pullContext";
import { PullStoppedError } from "./pullGeneration";
import { deleteMissingRows, type ServerRecord } from "./pulledRows";

const LOG = "[gym-sync]";

type PrunedTable = "gym_memberships" | "gym_class_templates" | "finance_categories";

/** Deletes rows of the gym the server did not return, unless the answer may be incomplete. */
async function pruneGymRows(
  ctx: PullContext,
  table: PrunedTable,
  gymId: string,
  rows: readonly ServerRecord[],
  queueEmpty: boolean,
  singleRequest: boolean,
): Promise<void> {
  if (!queueEmpty) return;
  if (singleRequest && rows.length >= PRUNE_ROW_CAP) {
    ctx.logger.warn(`${LOG} ${table}(${gymId}) payload at ${PRUNE_ROW_CAP}-row cap; skipping prune (possible truncation)`);
    return;
  }
  if (!ctx.isCurrent()) throw new PullStoppedError();
  try {
    await deleteMissingRows(
      { table, scopeColumn: "gym_id", scopeValue: gymId, tombstones: table !== "finance_categories" },
      textIds(rows),
    );
  } catch (error) {
    ctx.logger.error(`${LOG} prune ${table}(${gymId}) failed${table === "gym_memberships" ? ":" : ""}`, error);
  }
}

/** Memberships are read page by page; an empty answer never means that everybody left. */
export async function pruneGymMemberships(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  if (rows.length === 0) return;
  await pruneGymRows(ctx, "gym_memberships", gymId, rows, queueEmpty, false);
}

export async function pruneClassTemplates(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  await pruneGymRows(ctx, "gym_class_templates", gymId, rows, queueEmpty, true);
}

export async function pruneFinanceCategories(ctx: PullContext, gymId: string, rows: readonly ServerRecord[], queueEmpty: boolean): Promise<void> {
  await pruneGymRows(ctx, "finance_categories", gymId, rows, queueEmpty, true);
}
