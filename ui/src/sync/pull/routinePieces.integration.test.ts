// Routine trees of a big gym pulled from the local backend (real PostgreSQL) into the real mirror.
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { mirrorRoutineTreeCounts, ownerWithGymOn, ROUTINE_TREE_TABLES, seedRoutineTrees, serverRoutineTreeCounts } from "../../../test/routineTrees";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { createMirrorPull } from "./pullMirror";

const PORT = await backendPort(process.env.KORVANE_ROUTINE_PIECES_TEST_PORT);
// More routines than one answer carries, and more sets than one nested read may produce.
const ROUTINES = 1100;

useFreshLocalDatabase();

let backend: LocalBackend;
let userId: string;
let gymId: string;
/** Requests whose address this matches are answered 503 by the network. */
let refuse: (url: string) => boolean = () => false;
let client: SupabaseClient;

const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

const mirrorCounts = () => mirrorRoutineTreeCounts((query) => rows(query));
const serverCounts = () => serverRoutineTreeCounts(backend, gymId);
const seedRoutines = (tag: string, count: number, days: number, exercises: number, sets: number) =>
  seedRoutineTrees(backend, gymId, userId, { tag, count, days, exercises, sets });

/** A routine of the gym that only the mirror still holds, with a day under it. */
async function localOnlyRoutine(): Promise<string> {
  const id = randomUUID();
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES (?, ?, ?, 'Gone', 1, 1, 1, 0)",
    [id, userId, gymId],
  );
  await db.execute(
    "INSERT INTO routine_days (id, routine_id, day_name, \"order\", created_at, updated_at, synced_at, pending_sync) VALUES (?, ?, 'day-1', 0, 1, 1, 1, 0)",
    [randomUUID(), id],
  );
  return id;
}

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
  backend = startLocalBackend("routine-pieces-backend", PORT);
  ({ client, userId, gymId } = await ownerWithGymOn(backend, (url, input, init) =>
    refuse(url) ? Promise.resolve(new Response('{"message":"refused"}', { status: 503 })) : fetch(input, init),
  ));
  seedRoutines("Plan", ROUTINES, 4, 5, 4);
  // Beyond what a nested read gives one parent: 120 exercises in a day, 150 sets in an exercise.
  seedRoutines("Long", 1, 30, 20, 10);
  seedRoutines("Wide", 1, 1, 120, 2);
  seedRoutines("Deep", 1, 1, 1, 150);
  backend.sql("analyze");
}, 120_000);

afterAll(() => backend?.stop());

describe("routine trees of a big gym", () => {
  const pull = (pieces?: { routines: number }) =>
    createMirrorPull({ client, logger: { log: () => {}, warn: () => {}, error: vi.fn() }, activeGyms: new Set(), routinePieces: pieces });

  it("a piece whose read fails part-way prunes nothing; the next full pull brings every row and prunes", async () => {
    const gone = await localOnlyRoutine();
    // The sets of one exercise of the third piece of 400 routines.
    const exerciseId = backend.sql(
      `select e.id from routine_days d join exercises e on e.routine_day_id = d.id
        where d.routine_id = (select id from routines where gym_id = '${gymId}' order by id offset 800 limit 1) limit 1`,
    );
    refuse = (url) => url.includes("/rest/v1/exercise_sets") && url.includes(exerciseId);
    await pull({ routines: 400 }).pullMirror(userId);
    refuse = () => false;
    // The two pieces before it arrived whole, nothing of the third, and the routine the server lacks stays.
    expect((await mirrorCounts()).routines).toBe(800 + 1);
    expect(await rows("SELECT id FROM routines WHERE id = ?", [gone])).toHaveLength(1);
    expect(await rows("SELECT COUNT(*) AS n FROM exercise_sets WHERE exercise_id = ?", [exerciseId])).toEqual([{ n: 0 }]);

    await pull().pullMirror(userId);
    expect(await mirrorCounts()).toEqual(serverCounts());
    expect(serverCounts().routines).toBe(ROUTINES + 3);
    expect(await rows("SELECT id FROM routines WHERE id = ?", [gone])).toEqual([]);
    expect(await rows("SELECT COUNT(*) AS n FROM routine_days WHERE routine_id = ?", [gone])).toEqual([{ n: 0 }]);
  }, 120_000);

  it("a fresh mirror takes every routine, day, exercise and set, the largest trees whole", async () => {
    const db = await getDatabase();
    for (const table of ROUTINE_TREE_TABLES) await db.execute(`DELETE FROM ${table}`);
    await pull().pullMirror(userId);
    expect(await mirrorCounts()).toEqual(serverCounts());
    const perExercise = await rows(
      "SELECT MAX(n) AS most FROM (SELECT COUNT(*) AS n FROM exercise_sets GROUP BY exercise_id)",
    );
    const perDay = await rows("SELECT MAX(n) AS most FROM (SELECT COUNT(*) AS n FROM exercises GROUP BY routine_day_id)");
    expect([perExercise[0].most, perDay[0].most]).toEqual([150, 120]);
  }, 120_000);
});
