/**
 * A gym's routine trees, read a few routines at a time and each level on its own: a nested read of
 * the whole tree is cut per parent and refused beyond a total size, whatever the tree's shape.
 */
import { CHUNK_READS_AHEAD, chunked } from "./fetchAllPages";
import { writeChunksOverlapped } from "./overlappedChunks";
import { readAllPages, textIds, type PullContext } from "./pullContext";
import type { ServerRecord } from "./rowWriter";

/** Complete trees of some routines: every day, exercise and set under them. */
export interface RoutinePiece {
  routines: ServerRecord[];
  days: ServerRecord[];
  exercises: ServerRecord[];
  sets: ServerRecord[];
}

/** Routines whose trees one piece holds: small enough that the next piece is read while this one is written. */
export const ROUTINES_PER_PIECE = 50;
/** Parent ids one child read names: they travel in the request's address. */
export const PARENTS_PER_READ = 200;

export interface RoutinePieceSizes {
  routines?: number;
  parents?: number;
}

/** Every row of `table` under the given parents, paged, with a few reads side by side; null once one fails. */
async function readChildren(
  ctx: PullContext,
  table: string,
  parentColumn: string,
  parentIds: readonly string[],
  parentsPerRead: number,
  onError: (error: unknown) => void,
): Promise<ServerRecord[] | null> {
  const rows: ServerRecord[] = [];
  let failed = false;
  await writeChunksOverlapped({
    chunks: chunked(parentIds, parentsPerRead),
    read: async (chunk) => {
      const read = await readAllPages(ctx, () => ctx.client.from(table).select("*").in(parentColumn, chunk), onError);
      if (read === null) failed = true;
      return read;
    },
    write: async (chunkRows) => {
      for (const row of chunkRows) rows.push(row);
    },
    onFailedRead: "stop",
    mayReadAhead: ctx.isCurrent,
    readAhead: CHUNK_READS_AHEAD,
  });
  return failed ? null : rows;
}

async function readPiece(
  ctx: PullContext,
  routines: ServerRecord[],
  parentsPerRead: number,
  onError: (error: unknown) => void,
): Promise<RoutinePiece | null> {
  const days = await readChildren(ctx, "routine_days", "routine_id", textIds(routines), parentsPerRead, onError);
  if (!days) return null;
  const exercises = await readChildren(ctx, "exercises", "routine_day_id", textIds(days), parentsPerRead, onError);
  if (!exercises) return null;
  const sets = await readChildren(ctx, "exercise_sets", "exercise_id", textIds(exercises), parentsPerRead, onError);
  if (!sets) return null;
  return { routines, days, exercises, sets };
}

/** What a read of a gym's routine trees came to. */
export interface RoutineTreesRead {
  /** Every routine id of the gym, or null when the list could not be read whole. */
  routineIds: string[] | null;
  /** No read of a tree failed (the trees not read because `onPiece` ended the read did not fail). */
  noTreeFailed: boolean;
  /** Every tree after `after` that `wanted` asked for was handed on. */
  allTrees: boolean;
  /** The routines of the list whose trees were not asked for (their own rows still need writing). */
  notWanted: ServerRecord[];
}

/**
 * Reads the gym's routines by id, then the trees of those after `after` (all, when null) that `wanted`
 * asks for, a piece at a time, the next piece's read going on while `onPiece` takes one; pieces are
 * handed on in order, each complete. `onPiece` answers false to read no further pieces. A failed read
 * ends the pieces there (the pieces before it were handed on).
 */
export async function readRoutinePieces(
  ctx: PullContext,
  gymId: string,
  onPiece: (piece: RoutinePiece) => Promise<boolean | void>,
  onError: (error: unknown) => void,
  sizes: RoutinePieceSizes = {},
  after: string | null = null,
  wanted: (routine: ServerRecord) => boolean = () => true,
): Promise<RoutineTreesRead> {
  const routines = await readAllPages(ctx, () => ctx.client.from("routines").select("*").eq("gym_id", gymId), onError);
  if (!routines) return { routineIds: null, noTreeFailed: false, allTrees: false, notWanted: [] };
  const parentsPerRead = sizes.parents ?? PARENTS_PER_READ;
  const notWanted: ServerRecord[] = [];
  // The list comes by id, as uuids compare in their canonical text.
  const remaining = routines.filter((routine) => {
    if (after !== null && String(routine.id) <= after) return false;
    if (wanted(routine)) return true;
    notWanted.push(routine);
    return false;
  });
  let noTreeFailed = true;
  let allTrees = true;
  const chunks = chunked(remaining, sizes.routines ?? ROUTINES_PER_PIECE);
  let handed = 0;
  await writeChunksOverlapped({
    chunks,
    read: async (piece) => {
      const read = await readPiece(ctx, piece, parentsPerRead, onError);
      if (read === null) noTreeFailed = false;
      return read;
    },
    write: async (piece) => {
      handed += 1;
      return onPiece(piece);
    },
    onFailedRead: "stop",
    mayReadAhead: ctx.isCurrent,
  });
  if (handed < chunks.length) allTrees = false;
  return { routineIds: textIds(routines), noTreeFailed, allTrees, notWanted };
}
