// Routine trees of a test gym: seeded on the server in bulk, and counted level by level on the server and in a mirror.
import { randomUUID } from "node:crypto";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import type { LocalBackend } from "./localBackend";
import { noRealtime } from "./syncStack";

export const ROUTINE_TREE_TABLES = ["routines", "routine_days", "exercises", "exercise_sets"] as const;

export type RoutineTreeCounts = Record<(typeof ROUTINE_TREE_TABLES)[number], number>;

/** `count` routines of `days` days × `exercises` exercises × `sets` sets by `trainerId`, named by `tag`. */
export function seedRoutineTrees(
  backend: LocalBackend,
  gymId: string,
  trainerId: string,
  tree: { tag: string; count: number; days: number; exercises: number; sets: number },
): void {
  backend.sql(`
    with r as (
      insert into routines (trainer_id, gym_id, name, is_active)
      select '${trainerId}', '${gymId}', '${tree.tag} ' || i, true from generate_series(1, ${tree.count}) i returning id),
    d as (
      insert into routine_days (routine_id, day_name, "order")
      select r.id, 'day-' || k, k from r cross join generate_series(1, ${tree.days}) k returning id),
    e as (
      insert into exercises (routine_day_id, name, sets, reps, "order")
      select d.id, 'Exercise ' || k, ${tree.sets}, '10', k from d cross join generate_series(1, ${tree.exercises}) k returning id)
    insert into exercise_sets (exercise_id, set_number, reps, target_reps)
    select e.id, k, '10', 10 from e cross join generate_series(1, ${tree.sets}) k`);
}

export function serverRoutineTreeCounts(backend: LocalBackend, gymId: string): RoutineTreeCounts {
  const [routines, days, exercises, sets] = backend
    .sql(
      `select (select count(*) from routines r where r.gym_id = '${gymId}'),
              (select count(*) from routine_days d join routines r on r.id = d.routine_id where r.gym_id = '${gymId}'),
              (select count(*) from exercises e join routine_days d on d.id = e.routine_day_id join routines r on r.id = d.routine_id where r.gym_id = '${gymId}'),
              (select count(*) from exercise_sets s join exercises e on e.id = s.exercise_id join routine_days d on d.id = e.routine_day_id
                 join routines r on r.id = d.routine_id where r.gym_id = '${gymId}')`,
    )
    .split("|")
    .map(Number);
  return { routines, routine_days: days, exercises, exercise_sets: sets };
}

export async function mirrorRoutineTreeCounts(
  rows: (query: string) => Promise<Record<string, unknown>[]>,
): Promise<RoutineTreeCounts> {
  const counts = {} as RoutineTreeCounts;
  for (const table of ROUTINE_TREE_TABLES) counts[table] = Number((await rows(`SELECT COUNT(*) AS n FROM ${table}`))[0].n);
  return counts;
}

/** A new owner with a gym of their own, signed in on a client whose requests go through `fetchThrough`. */
export async function ownerWithGymOn(
  backend: LocalBackend,
  fetchThrough: (url: string, input: RequestInfo | URL, init?: RequestInit) => Promise<Response>,
): Promise<{ client: SupabaseClient; userId: string; gymId: string }> {
  const client = createClient(backend.url, backend.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    global: { fetch: (input, init) => fetchThrough(input instanceof Request ? input.url : String(input), input, init) },
    realtime: noRealtime,
  });
  const { data, error } = await client.auth.signUp({ email: `owner-${randomUUID().slice(0, 8)}@example.test`, password: "correct horse 1" });
  if (error || !data.user) throw error ?? new Error("no user");
  const created = await client.rpc("create_gym", { p_name: `Routines ${randomUUID().slice(0, 6)}`, p_is_public: false });
  if (created.error) throw created.error;
  return { client, userId: data.user.id, gymId: created.data as string };
}
