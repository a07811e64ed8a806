/** What the steps of one gym's pull share, and how a step reads and queues its writes in the gym's write lane. */
import { PullStoppedError } from "./pullGeneration";
import { readAllPages, type OpenQuery, type PullContext } from "./pullContext";
import { preparePulledRows, writePreparedRows } from "./pulledRows";
import type { RowWriter, ServerRecord } from "./rowWriter";
import { bufferPulledRows } from "./pulledRowBuffer";
import { WRITE_BACKLOG_ROWS, type PullWriteLane } from "./pullWriteLane";

export const LOG = "[gym-sync]";

export interface GymPull {
  readonly ctx: PullContext;
  /** The gym's writes, one after another in the order its steps queue them. */
  readonly lane: PullWriteLane;
  readonly gymId: string;
  /** The queue of server-function calls was confirmed empty when the pull began, so prunes may run. */
  readonly queueEmpty: boolean;
}

/** A query on the gym's rows of a table. */
export function byGym(gym: GymPull, table: string, columns = "*"): () => OpenQuery {
  return () => gym.ctx.client.from(table).select(columns).eq("gym_id", gym.gymId);
}

/** Logs a failure as "[gym-sync] <text> failed:"; the pull is then unfinished. */
export function failedAs(gym: GymPull, text: string): (error: unknown) => void {
  return (error) => gym.ctx.logger.error(`${LOG} ${text} failed:`, error);
}

/** Runs one step; its failure is logged and the next step still runs. A stopped pull ends. */
export async function pullStep(ctx: PullContext, label: string, work: () => Promise<void>): Promise<void> {
  try {
    await work();
  } catch (error) {
    if (error instanceof PullStoppedError) throw error;
    ctx.logger.error(`${LOG} pull ${label} failed:`, error);
  }
}

/** Queues a step's writes behind the earlier steps'; a failure is logged as the step's, a stop ends the pull. */
export function queueStep(gym: GymPull, label: string, rows: number, work: (sent: () => void) => Promise<void>): void {
  const { ctx } = gym;
  gym.lane
    .queue(rows, async (sent) => {
      if (!ctx.isCurrent()) throw new PullStoppedError();
      await work(sent);
    })
    .catch((error: unknown) => {
      if (!(error instanceof PullStoppedError)) ctx.logger.error(`${LOG} pull ${label} failed:`, error);
    });
}

/** Queues a step's rows, made ready to send now, and what the step does after them (a prune). */
export function queueRows(
  gym: GymPull,
  label: string,
  writer: RowWriter,
  rows: readonly ServerRecord[],
  after?: () => Promise<void>,
): void {
  const { ctx } = gym;
  const prepared = preparePulledRows(writer, rows, ctx.write.nowSeconds);
  queueStep(gym, label, rows.length, async (sent) => {
    // What follows the rows waits for them; rows alone let the next write go out behind them.
    await writePreparedRows(writer, prepared, ctx.write, after ? undefined : sent);
    await after?.();
  });
}

/**
 * A paged step's rows go to the lane as their pages come, a full statement at a time. A read that
 * fails part-way still writes the pages before it; only a complete answer is returned (and may prune).
 */
export async function readPagesInto(
  gym: GymPull,
  label: string,
  writer: RowWriter,
  query: () => OpenQuery,
): Promise<ServerRecord[] | null> {
  const { ctx } = gym;
  const failed = failedAs(gym, `pull ${label}`);
  const buffer = bufferPulledRows(writer, ctx.write, gym.lane, failed);
  // Pages of the ranges read side by side are taken one at a time.
  let taking: Promise<void> = Promise.resolve();
  const rows = await readAllPages(ctx, query, failed, (page) => (taking = taking.then(() => buffer.add(page))));
  await taking;
  buffer.flush();
  return rows;
}

/** A step reads once the writes have caught up enough; nothing is read for a stopped pull. */
export async function readyToRead(gym: GymPull): Promise<void> {
  await gym.lane.whenBacklogAtMost(WRITE_BACKLOG_ROWS);
  if (gym.lane.stopped || !gym.ctx.isCurrent()) throw new PullStoppedError();
}
