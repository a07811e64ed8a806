/**
 * The core pull: the user's profile, staff gyms and each gym's rows, then the services pull. Every
 * gym's other rows come before any gym's routine trees, the largest step, so a cycle that runs out of
 * time has what is small and the next cycle goes on with the trees.
 */
import type { SupabaseClient } from "@supabase/supabase-js";
import { backendClient } from "../../backend/backendClient";
import { STAFF_ROLES } from "../../lib/rolePolicy";
import { activeGymSet } from "./activeGyms";
import type { GymPull } from "./gymPullSteps";
import { createPullContext, PRUNE_ROW_CAP, readOnce, textIds, type PullContext } from "./pullContext";
import { pullClasses } from "./pullClasses";
import { currentPullGeneration, isPullIdentityCurrent, PullStoppedError, takePullIdentity } from "./pullGeneration";
import { pullMoney } from "./pullMoney";
import { pullPeople } from "./pullPeople";
import { writePulledRow, writePulledRows } from "./pulledRows";
import type { ServerRecord } from "./rowWriter";
import { createRoutineTreeMemory, pullRoutineTrees } from "./pullRoutineTrees";
import type { RoutinePieceSizes } from "./routinePieces";
import { pullServices } from "./pullServices";
import { createPullWriteLane } from "./pullWriteLane";
import { gymWriter, profileWriter } from "./pullTables";
import { getQueuedRpcs, isRpcQueueConfirmedEmpty } from "../queue/rpcQueue";
import type { PullReport, SyncLogger } from "../syncEngineTypes";

export { PRUNE_ROW_CAP };

const LOG = "[gym-sync]";

export interface MirrorPullOptions {
  client?: SupabaseClient;
  logger?: SyncLogger;
  /** Epoch milliseconds. */
  now?: () => number;
  activeGyms?: ReadonlySet<string>;
  routinePieces?: RoutinePieceSizes;
  /** Told the gyms a pull reads, once it knows them. */
  onScope?: (gymIds: readonly string[]) => void;
}

export interface MirrorPull {
  /**
   * `generation`: the pull generation taken when the cycle started; once it is outdated nothing is
   * written. `deadline`: when the cycle's time is up (epoch milliseconds).
   */
  pullMirror(userId: string, signal?: AbortSignal, generation?: number, deadline?: number): Promise<PullReport>;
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
  const routineTrees = createRoutineTreeMemory();

  function contextFor(generation: number, userId: string, signal?: AbortSignal, deadline?: number): PullContext {
    const identity = { userId, generation };
    return createPullContext(client, () => isPullIdentityCurrent(identity), { signal, logger, nowMs: now(), deadline, now });
  }

  /** One gym's steps in their lane; the writes queued land (or find the pull stopped) before it returns. */
  async function inLane(ctx: PullContext, gymId: string, queueEmpty: boolean, steps: (gym: GymPull) => Promise<void>) {
    const gym: GymPull = { ctx, lane: createPullWriteLane(), gymId, queueEmpty };
    try {
      await steps(gym);
    } finally {
      await gym.lane.drain().catch(() => {});
    }
    if (gym.lane.stopped || !ctx.isCurrent()) throw new PullStoppedError();
  }

  /** A gym's rows but its routine trees: each step reads while the earlier steps' rows are written. */
  async function pullGymRows(ctx: PullContext, userId: string, gymId: string, queueEmpty: boolean): Promise<void> {
    await inLane(ctx, gymId, queueEmpty, async (gym) => {
      await pullPeople(gym);
      await pullClasses(gym);
      await pullMoney(gym);
    });
    await pullServices(gymId, queueEmpty, (profile) => writeProfile(ctx, profile), ctx.isCurrent, userId, ctx);
  }

  async function pullGymTrees(ctx: PullContext, userId: string, gymId: string, queueEmpty: boolean): Promise<void> {
    const memory = routineTrees.forUser(userId, currentPullGeneration());
    await inLane(ctx, gymId, queueEmpty, (gym) => pullRoutineTrees(gym, memory, now, options.routinePieces));
  }

  async function pullGym(
    userId: string,
    gymId: string,
    queueEmpty: boolean,
    generation: number,
    signal?: AbortSignal,
  ): Promise<void> {
    const ctx = contextFor(generation, userId, signal);
    try {
      await pullGymRows(ctx, userId, gymId, queueEmpty);
      await pullGymTrees(ctx, userId, gymId, queueEmpty);
    } catch (error) {
      if (!(error instanceof PullStoppedError)) throw error;
    }
  }

  async function pullMirror(userId: string, signal?: AbortSignal, generation?: number, deadline?: number): Promise<PullReport> {
    const identity = generation === undefined ? takePullIdentity(userId) : { userId, generation };
    if (!isPullIdentityCurrent(identity)) {
      logger.log(`${LOG} the signed-in user changed since the cycle began; nothing pulled for user ${userId}`);
      return { complete: false, outOfTime: false };
    }
    // Reading the queue holds the rows its calls wrote, also after a reload.
    await getQueuedRpcs();
    const queueEmpty = await isRpcQueueConfirmedEmpty();
    const ctx = contextFor(identity.generation, userId, signal, deadline);
    try {
      const own = await readOnce(ctx, client.from("profiles").select("*").eq("id", userId).limit(1), (error) =>
        ctx.logger.error(`${LOG} pull own profile failed:`, error),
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
        (error) => ctx.logger.error(`${LOG} pull own memberships failed:`, error),
      );
      if (!memberships) return ctx.progress.report();
      const staffGyms = textIds(memberships, "gym_id");
      const scope = activeGyms.size === 0 ? staffGyms : staffGyms.filter((id) => activeGyms.has(id));
      options.onScope?.(scope);
      if (scope.length === 0) {
        logger.log(`${LOG} no staff gyms in scope, skipping gym-scoped pulls`);
        return ctx.progress.report();
      }

      const gyms = await readOnce(ctx, client.from("gyms").select("*").in("id", scope), (error) =>
        ctx.logger.error(`${LOG} pull gyms failed:`, error),
      );
      if (gyms) await writePulledRows(gymWriter, gyms, ctx.write);

      for (const gymId of scope) await pullGymRows(ctx, userId, gymId, queueEmpty);
      for (const gymId of scope) await pullGymTrees(ctx, userId, gymId, queueEmpty);
    } catch (error) {
      if (!(error instanceof PullStoppedError)) throw error;
      logger.log(`${LOG} pull stopped before it finished; nothing more is written for user ${userId}`);
      return { complete: false, outOfTime: signal?.aborted ?? false };
    }
    return ctx.progress.report();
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
