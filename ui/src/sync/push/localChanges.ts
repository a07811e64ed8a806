/** Discarding local changes, counting unsent rows, the owner of the local data, and the wipe. */
import { getDatabase } from "../../lib/db";
import { releaseAllRows } from "../queue/queuedCallHolds";
import { readPushBase, restoreBaseFields } from "./pushBases";
import { assertSyncTable, isTombstoneTable, SYNC_TABLES } from "./syncTables";

/** Local children that go with a never-synced parent: (child table, column pointing at the parent). */
export const DISCARD_CHILD_TABLES: Readonly<Record<string, readonly (readonly [string, string])[]>> = {
  routines: [["routine_days", "routine_id"]],
  routine_days: [["exercises", "routine_day_id"]],
  exercises: [["exercise_sets", "exercise_id"]],
  gym_class_templates: [["gym_class_instances", "template_id"]],
  gym_services: [["gym_service_practitioners", "service_id"]],
  gym_service_patients: [
    ["gym_service_patient_notes", "patient_id"],
    ["gym_service_patient_consents", "patient_id"],
  ],
};

/** Never deleted by a discard, only reset. */
export const DISCARD_KEEP_TABLES = ["profiles", "gyms"] as const;

export const SERVICES_LOCAL_TABLES = [
  "gym_services",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patients",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
  "gym_service_appointments",
  "gym_service_attendees",
  "gym_service_packs",
] as const;

export const LOCAL_WIPE_TABLES = [
  "profiles",
  "gyms",
  "gym_memberships",
  "gym_invite_codes",
  "professional_clients",
  "gym_class_templates",
  "gym_class_instances",
  "gym_class_bookings",
  "routines",
  "routine_days",
  "exercises",
  "exercise_sets",
  "finance_categories",
  "gym_finances",
  "gym_member_billing",
  "sync_rpc_queue",
  "sync_dead_letters",
  "sync_push_bases",
  "sync_removed_rows",
  "notification_inbox",
  "notification_backfill_cursor",
  "local_meta",
  ...SERVICES_LOCAL_TABLES,
] as const;

const LOCAL_OWNER_KEY = "local_owner_id";
const DELETE_DEAD_LETTER = "DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id = ?";

async function deleteWithChildren(table: string, id: string): Promise<void> {
  const db = await getDatabase();
  for (const [child, column] of DISCARD_CHILD_TABLES[table] ?? []) {
    const children = await db.select<{ id: string }>(`SELECT id FROM ${child} WHERE ${column} = ?`, [id]);
    for (const row of children) await deleteWithChildren(child, row.id);
  }
  await db.execute(`DELETE FROM ${table} WHERE id = ?`, [id]);
  await db.execute(DELETE_DEAD_LETTER, [table, id]);
}

/**
 * The row's values as the server last had them, where a base was kept: the pull refreshes only some
 * columns (an invite code's expiry, a class's series link are never pulled again), so it cannot be left
 * to bring them back. The flags of the row's own state are set by the discard itself.
 */
async function restoreServerValues(table: string, id: string): Promise<void> {
  const base = await readPushBase(table, id);
  if (!base) return;
  const db = await getDatabase();
  const columns = new Set((await db.select<{ name: string }>("SELECT name FROM pragma_table_info(?)", [table])).map((c) => c.name));
  const own = new Set(["id", "pending_sync", "deleted_at"]);
  await restoreBaseFields(table, id, Object.keys(base).filter((field) => columns.has(field) && !own.has(field)));
}

/**
 * Throws away a local change: a row that never reached the server goes with its local children;
 * any other row gets back the values the server last had and stops being pending, so the next pull
 * brings the server's later version.
 */
export async function discardLocalChange(table: string, id: string): Promise<void> {
  assertSyncTable(table);
  const db = await getDatabase();
  const found = await db.select<{ synced_at: unknown }>(`SELECT synced_at FROM ${table} WHERE id = ?`, [id]);
  if (found.length === 0) {
    await db.execute(DELETE_DEAD_LETTER, [table, id]);
    return;
  }
  const neverSynced = found[0].synced_at === null || found[0].synced_at === undefined;
  if (neverSynced && !(DISCARD_KEEP_TABLES as readonly string[]).includes(table)) {
    await deleteWithChildren(table, id);
    return;
  }
  await restoreServerValues(table, id);
  const reset = isTombstoneTable(table) ? "pending_sync = 0, deleted_at = NULL" : "pending_sync = 0";
  await db.execute(`UPDATE ${table} SET ${reset} WHERE id = ?`, [id]);
  await db.execute(DELETE_DEAD_LETTER, [table, id]);
}

/** Rows not yet accepted by the server, given-up ones included; null when they cannot be counted. */
export async function countUnsyncedLocalRows(): Promise<number | null> {
  try {
    const db = await getDatabase();
    const parts = SYNC_TABLES.map((table) => `SELECT COUNT(*) AS n FROM ${table} WHERE pending_sync = 1`);
    const rows = await db.select<{ n: unknown }>(`SELECT SUM(n) AS n FROM (${parts.join(" UNION ALL ")})`);
    const n = Number(rows[0]?.n);
    return rows[0]?.n === null || rows[0]?.n === undefined || !Number.isFinite(n) ? 0 : n;
  } catch (error) {
    console.error("[gym-desktop/db] countUnsyncedLocalRows failed:", error);
    return null;
  }
}

export async function getLocalOwnerId(): Promise<string | null> {
  const db = await getDatabase();
  const rows = await db.select<{ value: unknown }>("SELECT value FROM local_meta WHERE key = ?", [LOCAL_OWNER_KEY]);
  const value = rows[0]?.value;
  return typeof value === "string" && value !== "" ? value : null;
}

export async function setLocalOwnerId(userId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO local_meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    [LOCAL_OWNER_KEY, userId],
  );
}

/** Empties every user-bound table; tries them all and then fails with the first error. */
export async function wipeLocalData(): Promise<void> {
  const db = await getDatabase();
  let failure: { error: unknown } | null = null;
  for (const table of LOCAL_WIPE_TABLES) {
    try {
      await db.execute(`DELETE FROM ${table}`);
      if (table === "sync_rpc_queue") releaseAllRows();
    } catch (error) {
      failure ??= { error };
    }
  }
  if (failure) throw failure.error;
}
