/** The core pull: the user's profile, staff gyms and each gym's rows, then the services pull. */
import type { SupabaseClient } from "@supabase/supabase-js";
import { backendClient } from "../../backend/backendClient";
import { STAFF_ROLES } from "../../lib/rolePolicy";
import { activeGymSet } from "./activeGyms";
import { upsertDuesBillingRows } from "../queue/duesRpc";
import { CHUNK_READS_AHEAD, chunked } from "./fetchAllPages";
import { writeChunksOverlapped } from "./overlappedChunks";
import { createPullContext, PRUNE_ROW_CAP, readAllPages, readOnce, textIds, type OpenQuery, type PullContext } from "./pullContext";
import { currentPullGeneration, isPullIdentityCurrent, PullStoppedError, takePullIdentity } from "./pullGeneration";
import { preparePulledRows, writePreparedRows, writePulledRow, writePulledRows, type RowWriter, type ServerRecord } from "./pulledRows";
import { bufferPulledRows } from "./pulledRowBuffer";
import {
  pruneClassBookings,
  pruneClassTemplates,
  pruneCompleteGymRead,
  pruneFinanceCategories,
  pruneGymMemberships,
} from "./pullPrunes";
import { pruneRoutines, writeRoutinePiece } from "./pullRoutines";
import { readRoutinePieces, type RoutinePieceSizes } from "./routinePieces";
import { pullServices } from "./pullServices";
import { createPullWriteLane, WRITE_BACKLOG_ROWS, type PullWriteLane } from "./pullWriteLane";
import {
  classBookingWriter,
  classInstanceWriter,
  classTemplateWriter,
  financeCategoryWriter,
  financeWriter,
  gymWriter,
  inviteCodeWriter,
  memberBillingWriter,
  membershipWriter,
  professionalClientWriter,
  profileWriter,
} from "./pullTables";
import { getQueuedRpcs, isDuesRpcQueueConfirmedEmpty, isRpcQueueConfirmedEmpty } from "../queue/rpcQueue";
import type { SyncLogger } from "../syncEngineTypes";

export { PRUNE_ROW_CAP };

const LOG = "[gym-sync]";

export interface MirrorPullOptions {
  client?: SupabaseClient;
  logger?: SyncLogger;
  /** Epoch milliseconds. */
  now?: () => number;
  activeGyms?: ReadonlySet<string>;
  routinePieces?: RoutinePieceSizes;
}

export interface MirrorPull {
  /** `generation`: the pull generation taken when the cycle started; once it is outdated nothing is written. */
  pullMirror(userId: string, signal?: AbortSignal, generation?: number): Promise<void>;
  pullGym(userId: string, gymId: string, queueEmpty: boolean, generation: number, signal?: AbortSignal): Promise<void>;
  upsertProfile(serverProfile: ServerRecord): Promise<void>;
}

/** Writes one profile by its row rule; errors are logged, never thrown. */
async function writeProfile(ctx: PullContext, profile: ServerRecord): Promise<void> {
  try {
    await writePulledRow(profileWriter, profile, ctx.write);
  } catch (error) {
    if (error instanceof PullStoppedError) throw error;
    ctx.logger.error(`${LOG} upsert profile failed:`, error);
  }
}

export function createMirrorPull(options: MirrorPullOptions = {}): MirrorPull {
  const client = options.client ?? backendClient;
  const logger = options.logger ?? console;
  const now = options.now ?? Date.now;
  const activeGyms = options.activeGyms ?? activeGymSet;
  const routinePieces = options.routinePieces;

  function contextFor(generation: number, userId: string, signal?: AbortSignal): PullContext {
    const identity = { userId, generation };
    return createPullContext(client, () => isPullIdentityCurrent(identity), { signal, logger, nowMs: now() });
  }

  /** Runs one step; its failure is logged and the next step still runs. A stopped pull ends. */
  async function step(label: string, work: () => Promise<void>): Promise<void> {
    try {
      await work();
    } catch (error) {
      if (error instanceof PullStoppedError) throw error;
      logger.error(`${LOG} pull ${label} failed:`, error);
    }
  }

  async function writeRows(ctx: PullContext, writer: RowWriter, rows: readonly ServerRecord[]): Promise<void> {
    await writePulledRows(writer, rows, ctx.write);
  }

  const byGym = (table: string, gymId: string, columns = "*") => () =>
    client.from(table).select(columns).eq("gym_id", gymId);

  /** Queues a step's writes behind the earlier steps'; a failure is logged as the step's, a stop ends the pull. */
  function queueStep(
    ctx: PullContext,
    lane: PullWriteLane,
    label: string,
    rows: number,
    work: (sent: () => void) => Promise<void>,
  ): void {
    lane
      .queue(rows, async (sent) => {
        if (!ctx.isCurrent()) throw new PullStoppedError();
        await work(sent);
      })
      .catch((error: unknown) => {
        if (!(error instanceof PullStoppedError)) logger.error(`${LOG} pull ${label} failed:`, error);
      });
  }

  /** Queues a step's rows, made ready to send now, and what the step does after them (a prune). */
  function queueRows(
    ctx: PullContext,
    lane: PullWriteLane,
    label: string,
    writer: RowWriter,
    rows: readonly ServerRecord[],
    after?: () => Promise<void>,
  ): void {
    const prepared = preparePulledRows(writer, rows, ctx.write.nowSeconds);
    queueStep(ctx, lane, label, rows.length, async (sent) => {
      // What follows the rows waits for them; rows alone let the next write go out behind them.
      await writePreparedRows(writer, prepared, ctx.write, after ? undefined : sent);
      await after?.();
    });
  }

  /**
   * A paged step's rows go to the lane as their pages come, a full statement at a time. A read that
   * fails part-way still writes the pages before it; only a complete answer is returned (and may prune).
   */
  async function readPagesInto(
    ctx: PullContext,
    lane: PullWriteLane,
    label: string,
    writer: RowWriter,
    query: () => OpenQuery,
  ): Promise<ServerRecord[] | null> {
    const failed = (error: unknown) => logger.error(`${LOG} pull ${label} failed:`, error);
    const buffer = bufferPulledRows(writer, ctx.write, lane, failed);
    // Pages of the ranges read side by side are taken one at a time.
    let taking: Promise<void> = Promise.resolve();
    const rows = await readAllPages(ctx, query, failed, (page) => (taking = taking.then(() => buffer.add(page))));
    await taking;
    buffer.flush();
    return rows;
  }

  /** A step reads once the writes have caught up enough; nothing is read for a stopped pull. */
  async function readyToRead(ctx: PullContext, lane: PullWriteLane): Promise<void> {
    await lane.whenBacklogAtMost(WRITE_BACKLOG_ROWS);
    if (lane.stopped || !ctx.isCurrent()) throw new PullStoppedError();
  }

  async function pullGymWith(ctx: PullContext, userId: string, gymId: string, queueEmpty: boolean): Promise<void> {
    const lane = createPullWriteLane();
    try {
      await readGymSteps(ctx, lane, gymId, queueEmpty);
    } finally {
      // Writes already queued land (or find the pull stopped) before the pull goes on or ends.
      await lane.drain().catch(() => {});
    }

    // 12. The services pull of the gym.
    if (lane.stopped || !ctx.isCurrent()) throw new PullStoppedError();
    await pullServices(gymId, queueEmpty, (profile) => writeProfile(ctx, profile), ctx.isCurrent, userId, ctx);
  }

  /**
   * Steps 1-11: each step reads, then queues its writes in the lane and the next step reads while
   * they are written; the writes land in the steps' order.
   */
  async function readGymSteps(ctx: PullContext, lane: PullWriteLane, gymId: string, queueEmpty: boolean): Promise<void> {
    const failed = (text: string) => (error: unknown) => logger.error(`${LOG} ${text} failed:`, error);

    // 1-2. Memberships (paged: a big gym has thousands) and the members' profiles.
    let profileIds: string[] = [];
    await step(`gym_memberships(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const label = `gym_memberships(${gymId})`;
      const rows = await readPagesInto(ctx, lane, label, membershipWriter, byGym("gym_memberships", gymId));
      if (!rows) return;
      profileIds = textIds(rows, "profile_id");
      // An empty answer never means that everybody left.
      queueStep(ctx, lane, label, 0, () => pruneGymMemberships(ctx, gymId, rows, queueEmpty));
    });
    if (profileIds.length > 0) {
      await step("member profiles", async () => {
        await readyToRead(ctx, lane);
        const missing: string[] = [];
        const profiles = bufferPulledRows(profileWriter, ctx.write, lane, failed("pull member profiles"));
        await writeChunksOverlapped({
          chunks: chunked(profileIds),
          read: (chunk) =>
            readOnce(ctx, client.from("profiles").select("*").in("id", chunk), failed("pull member profiles")),
          write: async (rows, chunk) => {
            const returned = new Set(textIds(rows));
            missing.push(...chunk.filter((id) => !returned.has(id)));
            await profiles.add(rows);
          },
          onFailedRead: "skip",
          mayReadAhead: ctx.isCurrent,
          readAhead: CHUNK_READS_AHEAD,
        });
        profiles.flush();
        if (missing.length > 0) {
          logger.warn(`${LOG} ${missing.length} member profile(s) of gym ${gymId} are not readable:`, missing);
        }
      });
    }

    // 3-4. Invitation codes and professional-client links, every page read, so pruned.
    await step(`invite_codes(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const rows = await readAllPages(ctx, byGym("gym_invite_codes", gymId), failed(`pull invite_codes(${gymId})`));
      if (!rows) return;
      queueRows(ctx, lane, `invite_codes(${gymId})`, inviteCodeWriter, rows, () =>
        pruneCompleteGymRead(ctx, "gym_invite_codes", gymId, rows, queueEmpty),
      );
    });
    await step(`professional_clients(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const rows = await readAllPages(
        ctx,
        byGym("professional_clients", gymId),
        failed(`pull professional_clients(${gymId})`),
      );
      if (!rows) return;
      queueRows(ctx, lane, `professional_clients(${gymId})`, professionalClientWriter, rows, () =>
        pruneCompleteGymRead(ctx, "professional_clients", gymId, rows, queueEmpty),
      );
    });

    // 5. Class templates: every page read, so a big timetable arrives whole and is pruned.
    await step(`class_templates(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const rows = await readAllPages(ctx, byGym("gym_class_templates", gymId), failed(`pull class_templates(${gymId})`));
      if (!rows) return;
      queueRows(ctx, lane, `class_templates(${gymId})`, classTemplateWriter, rows, () =>
        pruneClassTemplates(ctx, gymId, rows, queueEmpty),
      );
    });

    // 6-7. Class instances and their bookings: both grow without bound, so paged.
    let instanceIds: string[] = [];
    await step(`class_instances(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const label = `class_instances(${gymId})`;
      const rows = await readPagesInto(ctx, lane, label, classInstanceWriter, byGym("gym_class_instances", gymId));
      // Bookings are read, and classes pruned, only for a complete list of the gym's classes.
      if (!rows) return;
      instanceIds = textIds(rows);
      queueStep(ctx, lane, label, 0, () => pruneCompleteGymRead(ctx, "gym_class_instances", gymId, rows, queueEmpty));
    });
    if (instanceIds.length > 0) {
      await step(`class_bookings(${gymId})`, async () => {
        await readyToRead(ctx, lane);
        const label = `class_bookings(${gymId})`;
        const bookings = bufferPulledRows(classBookingWriter, ctx.write, lane, failed(`pull ${label}`));
        const chunks = chunked(instanceIds);
        const bookingIds: string[] = [];
        let chunksRead = 0;
        await writeChunksOverlapped({
          chunks,
          read: (chunk) =>
            readAllPages(
              ctx,
              () => client.from("gym_class_bookings").select("*").in("instance_id", chunk),
              failed(`pull class_bookings(${gymId})`),
            ),
          write: async (rows) => {
            chunksRead += 1;
            bookingIds.push(...textIds(rows));
            await bookings.add(rows);
          },
          onFailedRead: "stop",
          mayReadAhead: ctx.isCurrent,
          readAhead: CHUNK_READS_AHEAD,
        });
        // A chunk whose read failed ends the step; the chunks before it are still written, and nothing is pruned.
        bookings.flush();
        if (chunksRead === chunks.length) {
          queueStep(ctx, lane, label, 0, () => pruneClassBookings(ctx, gymId, instanceIds, bookingIds, queueEmpty));
        }
      });
    }

    // 8. Routine trees, a piece at a time; the routine-level prune once every piece was read.
    await step(`routines(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const label = `routines(${gymId})`;
      const serverIds = await readRoutinePieces(
        ctx,
        gymId,
        async (piece) => {
          const rows = piece.routines.length + piece.days.length + piece.exercises.length + piece.sets.length;
          queueStep(ctx, lane, label, rows, async () => {
            try {
              await writeRoutinePiece(ctx, piece, queueEmpty);
            } catch (error) {
              if (error instanceof PullStoppedError) throw error;
              logger.error(`${LOG} upsert routine failed:`, error);
            }
          });
          await readyToRead(ctx, lane);
        },
        failed(`pull routines(${gymId})`),
        routinePieces,
      );
      if (serverIds && queueEmpty) queueStep(ctx, lane, label, 0, () => pruneRoutines(ctx, gymId, serverIds));
    });

    // 9. Finance categories: paged and pruned like the templates.
    await step(`finance_categories(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const rows = await readAllPages(ctx, byGym("finance_categories", gymId), failed(`pull finance_categories(${gymId})`));
      if (!rows) return;
      queueRows(ctx, lane, `finance_categories(${gymId})`, financeCategoryWriter, rows, () =>
        pruneFinanceCategories(ctx, gymId, rows, queueEmpty),
      );
    });

    // 10. Finance entries: paged, pruned once every page has come.
    await step(`gym_finances(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const label = `gym_finances(${gymId})`;
      const rows = await readPagesInto(ctx, lane, label, financeWriter, byGym("gym_finances", gymId));
      if (!rows) return;
      queueStep(ctx, lane, label, 0, () => pruneCompleteGymRead(ctx, "gym_finances", gymId, rows, queueEmpty));
    });

    // 11. Dues plans: held back while a queued payment has moved a paid-through day locally.
    await step(`gym_member_billing(${gymId})`, async () => {
      await readyToRead(ctx, lane);
      const rows = await readAllPages(
        ctx,
        byGym("gym_member_billing", gymId),
        failed(`pull gym_member_billing(${gymId})`),
      );
      if (!rows) return;
      queueStep(ctx, lane, `gym_member_billing(${gymId})`, rows.length, async () => {
        const written = await upsertDuesBillingRows({
          rows: [rows],
          queueConfirmedEmpty: await isDuesRpcQueueConfirmedEmpty(),
          upsert: (batch) => writeRows(ctx, memberBillingWriter, batch),
        });
        // Plans held back from the server's answer are not judged by it either.
        if (written > 0) await pruneCompleteGymRead(ctx, "gym_member_billing", gymId, rows, queueEmpty);
      });
    });
  }

  async function pullGym(
    userId: string,
    gymId: string,
    queueEmpty: boolean,
    generation: number,
    signal?: AbortSignal,
  ): Promise<void> {
    try {
      await pullGymWith(contextFor(generation, userId, signal), userId, gymId, queueEmpty);
    } catch (error) {
      if (!(error instanceof PullStoppedError)) throw error;
    }
  }

  async function pullMirror(userId: string, signal?: AbortSignal, generation?: number): Promise<void> {
    const identity = generation === undefined ? takePullIdentity(userId) : { userId, generation };
    if (!isPullIdentityCurrent(identity)) {
      logger.log(`${LOG} the signed-in user changed since the cycle began; nothing pulled for user ${userId}`);
      return;
    }
    // Reading the queue holds the rows its calls wrote, also after a reload.
    await getQueuedRpcs();
    const queueEmpty = await isRpcQueueConfirmedEmpty();
    const ctx = contextFor(identity.generation, userId, signal);
    try {
      const own = await readOnce(
        ctx,
        client.from("profiles").select("*").eq("id", userId).limit(1),
        (error) => logger.error(`${LOG} pull own profile failed:`, error),
      );
      if (own?.[0]) await writeProfile(ctx, own[0]);

      const memberships = await readOnce(
        ctx,
        client
          .from("gym_memberships")
          .select("gym_id")
          .eq("profile_id", userId)
          .eq("status", "active")
          .in("role", [...STAFF_ROLES]),
        (error) => logger.error(`${LOG} pull own memberships failed:`, error),
      );
      if (!memberships) return;
      const staffGyms = textIds(memberships, "gym_id");
      const scope = activeGyms.size === 0 ? staffGyms : staffGyms.filter((id) => activeGyms.has(id));
      if (scope.length === 0) {
        logger.log(`${LOG} no staff gyms in scope, skipping gym-scoped pulls`);
        return;
      }

      const gyms = await readOnce(ctx, client.from("gyms").select("*").in("id", scope), (error) =>
        logger.error(`${LOG} pull gyms failed:`, error),
      );
      if (gyms) await writeRows(ctx, gymWriter, gyms);

      for (const gymId of scope) await pullGymWith(ctx, userId, gymId, queueEmpty);
    } catch (error) {
      if (!(error instanceof PullStoppedError)) throw error;
      logger.log(`${LOG} pull stopped before it finished; nothing more is written for user ${userId}`);
    }
  }

  return {
    pullMirror,
    pullGym,
    upsertProfile: async (profile) => {
      const ctx = contextFor(currentPullGeneration(), "", undefined);
      await writeProfile(ctx, profile);
    },
  };
}

const defaultPull = createMirrorPull();

/** The sync engine's pull handler. */
export const pullMirror = defaultPull.pullMirror;
export const pullGym = defaultPull.pullGym;
export const upsertProfile = defaultPull.upsertProfile;
