// Routine trees the server says are unchanged, through the local backend (real PostgreSQL) into the real mirror:
// a later pull reads only the trees that changed, and every tree while a queued call may have rewritten one here.
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { mirrorRoutineTreeCounts, ownerWithGymOn, seedRoutineTrees, serverRoutineTreeCounts } from "../../../test/routineTrees";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { enqueueRpc } from "../queue/rpcQueue";
import { createMirrorPull, type MirrorPull } from "./pullMirror";

const PORT = await backendPort(process.env.KORVANE_UNCHANGED_TREES_TEST_PORT);
const ROUTINES = 120;

useFreshLocalDatabase();

let backend: LocalBackend;
let userId: string;
let gymId: string;
let client: SupabaseClient;
/** Addresses of the tree reads (days, exercises, sets) since the last `clear`. */
const treeReads: string[] = [];

const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);
const routineIdsIn = (urls: readonly string[]) =>
  new Set(urls.filter((u) => u.includes("/rest/v1/routine_days")).flatMap((u) => decodeURIComponent(u).match(/[0-9a-f-]{36}/g) ?? []));

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
  backend = startLocalBackend("unchanged-trees-backend", PORT);
  ({ client, userId, gymId } = await ownerWithGymOn(backend, (url, input, init) => {
    if (/\/rest\/v1\/(routine_days|exercises|exercise_sets)\?/.test(url)) treeReads.push(url);
    return fetch(input, init);
  }));
  seedRoutineTrees(backend, gymId, userId, { tag: "Plan", count: ROUTINES, days: 2, exercises: 2, sets: 2 });
}, 120_000);

afterAll(() => backend?.stop());

describe("routine trees the server says are unchanged", () => {
  let pull: MirrorPull;
  const pullAgain = async () => {
    treeReads.length = 0;
    await pull.pullMirror(userId);
  };

  it("are read once; a later pull reads only the trees that changed and still takes every routine's own row", async () => {
    pull = createMirrorPull({ client, logger: { log: () => {}, warn: () => {}, error: console.error }, activeGyms: new Set() });
    await pullAgain();
    expect(treeReads.length).toBeGreaterThan(0);
    expect(await mirrorRoutineTreeCounts((q) => rows(q))).toEqual(serverRoutineTreeCounts(backend, gymId));

    await pullAgain();
    expect(treeReads).toEqual([]);

    const [edited, grown, renamed, shrunk] = backend.sql(`select id from routines where gym_id = '${gymId}' order by id limit 4`).split("\n");
    const goneExercise = backend.sql(
      `select e.id from exercises e join routine_days d on d.id = e.routine_day_id where d.routine_id = '${shrunk}' limit 1`,
    );
    backend.sql(`delete from exercises where id = '${goneExercise}'`);
    backend.sql(`update exercise_sets set reps = '15' where exercise_id in (
                   select e.id from exercises e join routine_days d on d.id = e.routine_day_id where d.routine_id = '${edited}')`);
    const newDay = randomUUID();
    backend.sql(`insert into routine_days (id, routine_id, day_name, "order") values ('${newDay}', '${grown}', 'day-9', 9)`);
    backend.sql(`update routines set name = 'Renamed' where id = '${renamed}'`);
    await pullAgain();
    expect(routineIdsIn(treeReads)).toEqual(new Set([edited, grown, shrunk]));
    expect(await rows("SELECT id FROM exercises WHERE id = ?", [goneExercise])).toEqual([]);
    expect(await rows("SELECT COUNT(*) AS n FROM exercise_sets WHERE exercise_id = ?", [goneExercise])).toEqual([{ n: 0 }]);
    expect(await rows("SELECT DISTINCT s.reps FROM exercise_sets s JOIN exercises e ON e.id = s.exercise_id JOIN routine_days d ON d.id = e.routine_day_id WHERE d.routine_id = ?", [edited])).toEqual([{ reps: "15" }]);
    expect(await rows("SELECT id FROM routine_days WHERE id = ?", [newDay])).toEqual([{ id: newDay }]);
    expect(await rows("SELECT name FROM routines WHERE id = ?", [renamed])).toEqual([{ name: "Renamed" }]);
  }, 120_000);

  it("are all read again while a call is queued, which may have rewritten one here first", async () => {
    await enqueueRpc("register_dues_payment", { p_billing_id: randomUUID() });
    await pullAgain();
    expect(routineIdsIn(treeReads).size).toBe(ROUTINES);
    expect(await mirrorRoutineTreeCounts((q) => rows(q))).toEqual(serverRoutineTreeCounts(backend, gymId));
  }, 120_000);
});
