/**
 * Tells a row removed on the server from one this user can no longer reach: the server answers both
 * alike, so the user's own membership in the row's gym, which they may always read, decides by the role policy.
 */
import { roleMayChangeTable } from "../../lib/rolePolicy";
import type { GoneRowReason, LocalRow } from "../syncEngineTypes";
import type { EngineContext } from "./engineContext";

function gymOf(table: string, row: LocalRow): string | null {
  const gymId = table === "gyms" ? row.id : row.gym_id;
  return typeof gymId === "string" && gymId !== "" ? gymId : null;
}

/** "removed" whenever it cannot tell: rows outside a gym, no session, or no answer. */
export async function goneRowReason(engine: EngineContext, table: string, row: LocalRow, signal: AbortSignal): Promise<GoneRowReason> {
  const gymId = gymOf(table, row);
  if (gymId === null || table === "profiles") return "removed";
  try {
    const { data: auth } = await engine.supabase.auth.getSession();
    const userId = auth.session?.user?.id;
    if (!userId) return "removed";
    const { data, error } = await engine.supabase
      .from("gym_memberships")
      .select("role, status")
      .eq("gym_id", gymId)
      .eq("profile_id", userId)
      .abortSignal(signal);
    if (error || !Array.isArray(data)) return "removed";
    const roles = (data as { role?: unknown; status?: unknown }[]).filter((m) => m.status === "active").map((m) => String(m.role));
    return roles.some((role) => roleMayChangeTable(role, table)) ? "removed" : "hidden";
  } catch (error) {
    engine.logger.warn(`${engine.prefix} could not tell why ${table} is gone on the server:`, error);
    return "removed";
  }
}
