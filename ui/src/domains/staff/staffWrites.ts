/**
 * The two staff changes, written local-first. A cancelled invitation the backend holds stays in the
 * mirror as a tombstone that is never pushed until its queued call settles, so a pull cannot bring it
 * back meanwhile; a refused call brings it back.
 */
import { and, eq, inArray, isNotNull } from "drizzle-orm";
import { gymMemberships, localDb, syncRpcQueue } from "../../lib/db";
import { markPendingSync } from "../../sync/push/pendingRows";
import { enqueueRpc } from "../../sync/queue/rpcQueue";
import { MembershipNotFoundError, StaffChangeRefusedError } from "./staffErrors";
import { NON_OWNER_STAFF_ROLES } from "./staffRoster";

export const CANCEL_STAFF_INVITE = "cancel_staff_invite";

export interface StaffActor {
  profileId: string | null;
  role: string | null | undefined;
}

export interface StaffWriteDeps {
  refreshRpcQueueStatus(): Promise<void>;
  /** Epoch milliseconds. */
  now(): number;
  actor(): StaffActor;
}

function canManageStaff(actor: StaffActor): boolean {
  return actor.profileId !== null && (actor.role === "owner" || actor.role === "admin");
}

export async function cancelStaffInvite(deps: StaffWriteDeps, gymId: string, profileId: string, role: string): Promise<void> {
  if (!canManageStaff(deps.actor())) throw new StaffChangeRefusedError("notAllowed");
  const where = and(
    eq(gymMemberships.gymId, gymId),
    eq(gymMemberships.profileId, profileId),
    eq(gymMemberships.role, role),
    eq(gymMemberships.status, "pending"),
  );
  const rows = await localDb.select().from(gymMemberships).where(where);
  const synced = rows.filter((row) => !row.pendingSync);
  const localOnly = rows.filter((row) => row.pendingSync);
  if (localOnly.length > 0) {
    await localDb.delete(gymMemberships).where(inArray(gymMemberships.id, localOnly.map((row) => row.id)));
  }
  if (synced.length === 0) return;
  const at = new Date(deps.now());
  await localDb
    .update(gymMemberships)
    .set({ deletedAt: at, updatedAt: at, pendingSync: false })
    .where(inArray(gymMemberships.id, synced.map((row) => row.id)));
  await dropRefusedCancellations(gymId, profileId, role);
  await enqueueRpc(CANCEL_STAFF_INVITE, { p_gym_id: gymId, p_profile_id: profileId, p_role: role });
  await deps.refreshRpcQueueStatus();
}

/** A new cancellation supersedes a refused one, which would otherwise bring the row back once it succeeds. */
async function dropRefusedCancellations(gymId: string, profileId: string, role: string): Promise<void> {
  const dead = await localDb
    .select()
    .from(syncRpcQueue)
    .where(and(eq(syncRpcQueue.fn, CANCEL_STAFF_INVITE), eq(syncRpcQueue.status, "dead")));
  const superseded = dead
    .filter((call) => {
      const args = parseArgs(call.args);
      return tripleKey(args.p_gym_id, args.p_profile_id, args.p_role) === tripleKey(gymId, profileId, role);
    })
    .map((call) => call.id);
  if (superseded.length > 0) await localDb.delete(syncRpcQueue).where(inArray(syncRpcQueue.id, superseded));
}

/** Answers the gym of the removed membership. */
export async function removeStaffMembership(deps: StaffWriteDeps, membershipId: string): Promise<string> {
  const row = await localDb.select().from(gymMemberships).where(eq(gymMemberships.id, membershipId)).get();
  if (!row) throw new MembershipNotFoundError();
  const actor = deps.actor();
  if (!canManageStaff(actor)) throw new StaffChangeRefusedError("notAllowed");
  if (row.role === "owner" || row.profileId === actor.profileId) throw new StaffChangeRefusedError("protectedMember");
  const at = new Date(deps.now());
  await localDb.update(gymMemberships).set({ deletedAt: at, updatedAt: at, pendingSync: true }).where(eq(gymMemberships.id, membershipId));
  await markPendingSync("gym_memberships", membershipId);
  return row.gymId;
}

type QueueState = "pending" | "dead";

function parseArgs(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const tripleKey = (gymId: unknown, profileId: unknown, role: unknown) => `${String(gymId)}|${String(profileId)}|${String(role)}`;

/**
 * Settles the tombstones of cancelled invitations: kept while their call waits, restored when the
 * server refused it, dropped once it went through.
 */
export async function settleCancelledInvites(gymId: string): Promise<void> {
  const held = await localDb
    .select()
    .from(gymMemberships)
    .where(
      and(
        eq(gymMemberships.gymId, gymId),
        eq(gymMemberships.status, "pending"),
        eq(gymMemberships.pendingSync, false),
        isNotNull(gymMemberships.deletedAt),
        inArray(gymMemberships.role, [...NON_OWNER_STAFF_ROLES]),
      ),
    );
  if (held.length === 0) return;
  const calls = await localDb.select().from(syncRpcQueue).where(eq(syncRpcQueue.fn, CANCEL_STAFF_INVITE));
  const states = new Map<string, QueueState>();
  for (const call of calls) {
    const args = parseArgs(call.args);
    const key = tripleKey(args.p_gym_id, args.p_profile_id, args.p_role);
    // A waiting call wins over an older refused one: the cancellation is still on its way.
    if (call.status === "pending") states.set(key, "pending");
    else if (call.status === "dead" && states.get(key) !== "pending") states.set(key, "dead");
  }
  const restore: string[] = [];
  const drop: string[] = [];
  for (const row of held) {
    const state = states.get(tripleKey(row.gymId, row.profileId, row.role));
    if (state === "dead") restore.push(row.id);
    else if (state === undefined) drop.push(row.id);
  }
  if (restore.length > 0) {
    await localDb.update(gymMemberships).set({ deletedAt: null }).where(inArray(gymMemberships.id, restore));
  }
  if (drop.length > 0) await localDb.delete(gymMemberships).where(inArray(gymMemberships.id, drop));
}
