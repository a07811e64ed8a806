/**
 * A gym's routine trees, the pull's largest step: read a piece at a time, each piece written whole. When
 * the cycle's time runs short the next cycle goes on after the last piece written, and a tree the server
 * says has not changed since this device took it whole is not read again.
 */
import { getDeadRpcs } from "../queue/rpcQueue";
import { failedAs, LOG, pullStep, queueRows, queueStep, readyToRead, type GymPull } from "./gymPullSteps";
import { PullStoppedError } from "./pullGeneration";
import { pruneRoutines, writeRoutinePiece } from "./pullRoutines";
import { routineWriter } from "./pullTables";
import type { ServerRecord } from "./rowWriter";
import { readRoutinePieces, type RoutinePiece, type RoutinePieceSizes } from "./routinePieces";

/** However unchanged the server says the trees are, each is read again at least this often. */
export const TREES_TRUSTED_FOR_MS = 3_600_000;

/** What this device remembers of a gym's trees between pulls (in memory: a restart reads them all again). */
export interface RoutineTreeMemory {
  /** The last routine whose tree a cut pull wrote; the next pull reads the trees after it first. */
  after(gymId: string): string | null;
  wrote(gymId: string, lastRoutineId: string): void;
  finished(gymId: string): void;
  /** The server's `tree_changed_at` of a routine whose whole tree the mirror took, while still trusted. */
  takenVersion(gymId: string, routineId: string, now: number): string | null;
  tookWhole(gymId: string, versions: ReadonlyMap<string, string>, now: number): void;
  /** Local changes may be in the trees (a queued or given-up call): read every tree again. */
  forgetVersions(gymId: string): void;
}

/** Memory for one user's pulls; `forUser` hands out a fresh one once the user or the pull generation changes. */
export function createRoutineTreeMemory(): { forUser(userId: string, generation: number): RoutineTreeMemory } {
  let owner = "";
  const cursors = new Map<string, string>();
  const versions = new Map<string, Map<string, { version: string; at: number }>>();
  return {
    forUser(userId, generation) {
      const key = `${userId}|${generation}`;
      if (key !== owner) {
        owner = key;
        cursors.clear();
        versions.clear();
      }
      return {
        after: (gymId) => cursors.get(gymId) ?? null,
        wrote: (gymId, lastRoutineId) => void cursors.set(gymId, lastRoutineId),
        finished: (gymId) => void cursors.delete(gymId),
        takenVersion(gymId, routineId, now) {
          const taken = versions.get(gymId)?.get(routineId);
          return taken && now - taken.at < TREES_TRUSTED_FOR_MS ? taken.version : null;
        },
        tookWhole(gymId, taken, now) {
          let gym = versions.get(gymId);
          if (!gym) versions.set(gymId, (gym = new Map()));
          for (const [routineId, version] of taken) gym.set(routineId, { version, at: now });
        },
        forgetVersions: (gymId) => void versions.delete(gymId),
      };
    },
  };
}

function treeRows(piece: RoutinePiece): number {
  return piece.routines.length + piece.days.length + piece.exercises.length + piece.sets.length;
}

function treeVersion(routine: ServerRecord): string | null {
  const version = routine.tree_changed_at;
  return typeof version === "string" && version !== "" ? version : null;
}

export async function pullRoutineTrees(
  gym: GymPull,
  memory: RoutineTreeMemory,
  now: () => number,
  sizes?: RoutinePieceSizes,
): Promise<void> {
  const { ctx, gymId, queueEmpty } = gym;
  const label = `routines(${gymId})`;
  await pullStep(ctx, label, async () => {
    await readyToRead(gym);
    if (ctx.shortOfTime()) {
      ctx.progress.ranShortOfTime();
      return;
    }
    // A queued call rewrote trees here before the server did; a given-up one may have left them unlike the server's.
    const trustVersions = queueEmpty && (await getDeadRpcs()).length === 0;
    if (!trustVersions) memory.forgetVersions(gymId);
    const startedAt = now();
    const unchanged = (routine: ServerRecord) => {
      const version = treeVersion(routine);
      return version !== null && memory.takenVersion(gymId, String(routine.id), startedAt) === version;
    };
    let shortOfTime = false;
    const read = await readRoutinePieces(
      ctx,
      gymId,
      async (piece) => {
        const last = String(piece.routines[piece.routines.length - 1].id);
        queueStep(gym, label, treeRows(piece), async () => {
          try {
            const whole = await writeRoutinePiece(ctx, piece, queueEmpty);
            resumeAndRemember(piece, whole, last);
          } catch (error) {
            if (error instanceof PullStoppedError) throw error;
            ctx.logger.error(`${LOG} upsert routine failed:`, error);
          }
        });
        await readyToRead(gym);
        // The pieces already queued are still written; the next cycle goes on after them.
        if (ctx.shortOfTime()) shortOfTime = true;
        return !shortOfTime;
      },
      failedAs(gym, `pull ${label}`),
      sizes,
      memory.after(gymId),
      (routine) => !unchanged(routine),
    );

    function resumeAndRemember(piece: RoutinePiece, whole: ReadonlySet<string>, last: string): void {
      memory.wrote(gymId, last);
      if (!trustVersions) return;
      const taken = new Map<string, string>();
      for (const routine of piece.routines) {
        const version = treeVersion(routine);
        if (version !== null && whole.has(String(routine.id))) taken.set(String(routine.id), version);
      }
      memory.tookWhole(gymId, taken, startedAt);
    }

    // Routines whose trees stay unread still have their own rows refreshed.
    const unread = read.notWanted.filter(unchanged);
    if (unread.length > 0) queueRows(gym, label, routineWriter, unread);
    if (shortOfTime && !read.allTrees) ctx.progress.ranShortOfTime();
    if (read.allTrees) queueStep(gym, label, 0, async () => memory.finished(gymId));
    // The list of routines is whole; a tree that could not be read keeps every local routine.
    if (read.routineIds && read.noTreeFailed && queueEmpty) {
      const serverIds = read.routineIds;
      queueStep(gym, label, 0, () => pruneRoutines(ctx, gymId, serverIds));
    }
  });
}
