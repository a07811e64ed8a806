/**
 * A gym's routine trees, the pull's largest step: read a piece at a time, each piece written whole,
 * and when the cycle's time runs short the next cycle goes on after the last piece written.
 */
import { failedAs, LOG, pullStep, queueStep, readyToRead, type GymPull } from "./gymPullSteps";
import { PullStoppedError } from "./pullGeneration";
import { pruneRoutines, writeRoutinePiece } from "./pullRoutines";
import { readRoutinePieces, type RoutinePiece, type RoutinePieceSizes } from "./routinePieces";

/** Per gym, the last routine whose tree a cut pull wrote; the next pull reads the trees after it first. */
export interface RoutineTreeResume {
  after(gymId: string): string | null;
  wrote(gymId: string, lastRoutineId: string): void;
  finished(gymId: string): void;
}

/** Cursors for one user's pulls; `forUser` hands out fresh ones once the user or the pull generation changes. */
export function createRoutineTreeResume(): { forUser(userId: string, generation: number): RoutineTreeResume } {
  let owner = "";
  const cursors = new Map<string, string>();
  return {
    forUser(userId, generation) {
      const key = `${userId}|${generation}`;
      if (key !== owner) {
        owner = key;
        cursors.clear();
      }
      return {
        after: (gymId) => cursors.get(gymId) ?? null,
        wrote: (gymId, lastRoutineId) => void cursors.set(gymId, lastRoutineId),
        finished: (gymId) => void cursors.delete(gymId),
      };
    },
  };
}

function treeRows(piece: RoutinePiece): number {
  return piece.routines.length + piece.days.length + piece.exercises.length + piece.sets.length;
}

export async function pullRoutineTrees(gym: GymPull, resume: RoutineTreeResume, sizes?: RoutinePieceSizes): Promise<void> {
  const { ctx, gymId, queueEmpty } = gym;
  const label = `routines(${gymId})`;
  await pullStep(ctx, label, async () => {
    await readyToRead(gym);
    if (ctx.shortOfTime()) {
      ctx.progress.ranShortOfTime();
      return;
    }
    let shortOfTime = false;
    const read = await readRoutinePieces(
      ctx,
      gymId,
      async (piece) => {
        const last = String(piece.routines[piece.routines.length - 1].id);
        queueStep(gym, label, treeRows(piece), async () => {
          try {
            await writeRoutinePiece(ctx, piece, queueEmpty);
            resume.wrote(gymId, last);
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
      resume.after(gymId),
    );
    if (shortOfTime && !read.allTrees) ctx.progress.ranShortOfTime();
    if (read.allTrees) queueStep(gym, label, 0, async () => resume.finished(gymId));
    // The list of routines is whole; a tree that could not be read keeps every local routine.
    if (read.routineIds && read.noTreeFailed && queueEmpty) {
      const serverIds = read.routineIds;
      queueStep(gym, label, 0, () => pruneRoutines(ctx, gymId, serverIds));
    }
  });
}
