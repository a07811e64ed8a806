import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { holdReads } from "../../../test/heldReads";
import { gate } from "../../../test/scriptedBackend";
import {
  getDatabase,
  gymClassTemplates,
  gymMemberships,
  initializeDatabase,
  localDb,
  professionalClients,
  profiles,
} from "../../lib/db";
import { deadLetterRow, markRowAttempt } from "../../sync/push/pendingRows";
import { membershipWriter } from "../../sync/pull/pullTables";
import { writePulledRows } from "../../sync/pull/pulledRows";
import { deadLetterRpc, getQueuedRpcs, removeQueuedRpc } from "../../sync/queue/rpcQueue";
import { staffDisplayName, staffRowActions } from "./staffRoster";
import { createStaffStore } from "./staffStore";
import type { StaffActor } from "./staffWrites";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "11111111-1111-4111-8111-111111111111";
const OTHER_GYM = "22222222-2222-4222-8222-222222222222";
const OWNER = "aaaaaaaa-0000-4000-8000-000000000001";
const ANN = "aaaaaaaa-0000-4000-8000-000000000002";
const BOB = "aaaaaaaa-0000-4000-8000-000000000003";
const GHOST = "aaaaaaaa-0000-4000-8000-000000000004";
const T0 = Date.parse("2026-03-10T15:00:00Z");

type Row = Record<string, unknown>;

async function rows(query: string, values: unknown[] = []): Promise<Row[]> {
  return (await getDatabase()).select(query, values);
}

beforeEach(async () => {
  fixture.route((driver) => driver);
  vi.restoreAllMocks();
  const db = await getDatabase();
  for (const table of ["gym_memberships", "profiles", "professional_clients", "gym_class_templates", "sync_rpc_queue", "sync_dead_letters"]) {
    await db.execute(`DELETE FROM ${table}`);
  }
});

let seq = 0;
async function membership(
  profileId: string,
  role: string,
  options: { status?: string; joinedAt?: string; gymId?: string; synced?: boolean; withProfile?: boolean } = {},
): Promise<string> {
  seq += 1;
  const id = `m-${role}-${profileId}-${options.gymId ?? GYM}`;
  await localDb.insert(gymMemberships).values({
    id,
    gymId: options.gymId ?? GYM,
    profileId,
    role,
    status: options.status ?? "active",
    joinedAt: new Date(options.joinedAt ?? `2026-01-${String(seq % 28 + 1).padStart(2, "0")}T00:00:00Z`),
    pendingSync: options.synced === false,
  });
  if (options.withProfile !== false) {
    await localDb
      .insert(profiles)
      .values({ id: profileId, email: `${profileId.slice(-1)}@gym.test`, fullName: `Person ${profileId.slice(-1)}` })
      .onConflictDoNothing();
  }
  return id;
}

function setup(actor: StaffActor = { profileId: OWNER, role: "owner" }) {
  const sync = { syncAfterWrite: vi.fn(async () => {}), refreshRpcQueueStatus: vi.fn(async () => {}) };
  const store = createStaffStore({ sync, actor: () => actor, now: () => T0 });
  const roster = () => {
    const { owner, staff } = store.getState();
    return { owner: owner?.profile.id ?? null, staff: staff.map((s) => [s.profile.id, s.memberships.map((m) => `${m.role}:${m.status}`)]) };
  };
  return { store, sync, state: () => store.getState(), roster };
}

/** What a pull writes for a membership the server still holds. */
async function pullMembership(id: string, profileId: string, role: string, status = "pending", invitedEmail?: string): Promise<void> {
  const at = "2026-01-05T00:00:00Z";
  const invited = invitedEmail === undefined ? {} : { invited_email: invitedEmail };
  await writePulledRows(
    membershipWriter,
    [{ id, gym_id: GYM, profile_id: profileId, role, status, joined_at: at, expires_at: null, created_at: at, updated_at: at, ...invited }],
    { isCurrent: () => true, nowSeconds: T0 / 1000 },
  );
}

describe("loadStaff", () => {
  it("lists each person once with their memberships oldest first, and the active owner apart", async () => {
    await membership(OWNER, "owner", { joinedAt: "2025-01-01T00:00:00Z" });
    await membership(ANN, "admin", { joinedAt: "2025-06-01T00:00:00Z" });
    await membership(BOB, "practitioner", { joinedAt: "2025-03-01T00:00:00Z" });
    await membership(ANN, "trainer", { joinedAt: "2025-02-01T00:00:00Z", status: "pending" });
    await membership(OWNER, "trainer", { joinedAt: "2025-07-01T00:00:00Z" });
    await membership(GHOST, "trainer", { withProfile: false });
    await membership(BOB, "client");
    await membership(ANN, "admin", { gymId: OTHER_GYM });
    const { state, roster } = setup();
    await state().loadStaff(GYM);
    expect(roster()).toEqual({
      owner: OWNER,
      staff: [
        [ANN, ["trainer:pending", "admin:active"]],
        [BOB, ["practitioner:active"]],
        [OWNER, ["trainer:active"]],
      ],
    });
    expect(state()).toMatchObject({ loaded: true, loading: false, error: null });
  });

  it("lists a pending invitee whose profile the gym cannot read by the address they were invited at", async () => {
    await membership(ANN, "admin", { joinedAt: "2026-02-01T00:00:00Z" });
    await pullMembership("m-invitee", GHOST, "practitioner", "pending", "gina@gym.test");
    await pullMembership("m-nameless", BOB, "trainer");
    await pullMembership("m-former", OWNER, "trainer", "inactive", "olga@gym.test");
    const { state, roster } = setup();
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([
      [GHOST, ["practitioner:pending"]],
      [BOB, ["trainer:pending"]],
      [ANN, ["admin:active"]],
    ]);
    const [invitee, nameless] = state().staff;
    expect([staffDisplayName(invitee.profile), staffDisplayName(nameless.profile)]).toEqual(["gina@gym.test", "—"]);
    expect(staffRowActions(invitee.memberships)).toEqual({ cancelInvite: { role: "practitioner" }, remove: null });

    // Once they accept, the pull brings their own profile and the roster names them by it.
    await localDb.insert(profiles).values({ id: GHOST, email: "gina.new@gym.test", fullName: "Gina" });
    await pullMembership("m-invitee", GHOST, "practitioner", "active", "gina@gym.test");
    await state().loadStaff(GYM);
    expect(state().staff.map((entry) => staffDisplayName(entry.profile))).toEqual(["Gina", "—", "Person 2"]);
  });

  it("counts active client assignments and active, live class templates per person", async () => {
    await membership(ANN, "trainer");
    await membership(BOB, "trainer");
    const link = (id: string, status: string, gymId = GYM) =>
      localDb.insert(professionalClients).values({ id, professionalId: ANN, clientId: `c-${id}`, gymId, status });
    await link("l1", "active");
    await link("l2", "active");
    await link("l3", "active");
    await link("l4", "pending");
    await link("l5", "active", OTHER_GYM);
    const template = (id: string, instructorId: string | null, extra: { isActive?: boolean; deletedAt?: Date } = {}) =>
      localDb.insert(gymClassTemplates).values({ id, gymId: GYM, name: id, dayOfWeek: 1, startTime: "18:00", durationMin: 60, instructorId, classType: "group", ...extra });
    await template("t1", ANN);
    await template("t2", ANN);
    await template("t3", ANN, { isActive: false });
    await template("t4", ANN, { deletedAt: new Date(T0) });
    await template("t5", null);
    const { state } = setup();
    await state().loadStaff(GYM);
    expect(state().staff.map((s) => [s.profile.id, s.assignedClientsCount, s.weeklyClassesCount])).toEqual([
      [ANN, 3, 2],
      [BOB, 0, 0],
    ]);
  });

  it("lets only the latest load set the roster when the gym changes under a slow read", async () => {
    await membership(ANN, "trainer");
    await membership(BOB, "trainer", { gymId: OTHER_GYM });
    const slow = gate<void>();
    let held = false;
    fixture.route((driver) => ({
      async invoke(command, args) {
        const sql = String((args as { query?: unknown } | undefined)?.query ?? "");
        if (!held && /from "gym_memberships"/i.test(sql) && JSON.stringify(args).includes(OTHER_GYM)) {
          held = true;
          await slow.promise;
        }
        return driver.invoke(command, args);
      },
    }));
    const { state, roster } = setup();
    await state().loadStaff(GYM);
    const first = state().loadStaff(OTHER_GYM);
    expect(roster().staff).toEqual([]);
    await state().loadStaff(GYM);
    slow.open();
    await first;
    expect(held).toBe(true);
    expect(roster().staff).toEqual([[ANN, ["trainer:active"]]]);
  });

  it("keeps the roster shown, not loading, while a reload of the same gym reads; another gym's first read is loading", async () => {
    await membership(ANN, "trainer");
    const { state, roster } = setup();
    await state().loadStaff(GYM);
    await membership(BOB, "trainer");

    const reads = holdReads(fixture, (query) => /from "gym_memberships"/i.test(query));
    reads.hold();
    const reload = state().loadStaff(GYM);
    await vi.waitFor(() => expect(reads.reached()).toBe(true));
    expect(state()).toMatchObject({ loading: false, error: null });
    expect(roster().staff).toEqual([[ANN, ["trainer:active"]]]);
    reads.release();
    await reload;
    expect(roster().staff).toEqual([
      [ANN, ["trainer:active"]],
      [BOB, ["trainer:active"]],
    ]);

    reads.hold();
    const other = state().loadStaff(OTHER_GYM);
    await vi.waitFor(() => expect(reads.reached()).toBe(true));
    expect(state()).toMatchObject({ loading: true, staff: [], owner: null });
    reads.release();
    await other;
    expect(state()).toMatchObject({ loading: false, staff: [] });
  });
});

describe("cancelInvite", () => {
  it("queues one cancellation for an invitation the backend holds, and a pull meanwhile does not bring it back", async () => {
    const id = await membership(ANN, "trainer", { status: "pending" });
    const { state, roster, sync } = setup();
    await state().cancelInvite(GYM, ANN, "trainer");
    const queued = await getQueuedRpcs();
    expect(queued.map((call) => [call.fn, call.args])).toEqual([["cancel_staff_invite", { p_gym_id: GYM, p_profile_id: ANN, p_role: "trainer" }]]);
    expect(sync.refreshRpcQueueStatus).toHaveBeenCalled();
    expect(roster().staff).toEqual([]);

    await pullMembership(id, ANN, "trainer");
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([]);

    await removeQueuedRpc(queued[0].id);
    await state().loadStaff(GYM);
    expect(await rows("SELECT id FROM gym_memberships WHERE id = ?", [id])).toEqual([]);
  });

  it("brings the invitation back when the server refuses the cancellation for good", async () => {
    await membership(ANN, "trainer", { status: "pending" });
    const { state, roster } = setup();
    await state().cancelInvite(GYM, ANN, "trainer");
    const [call] = await getQueuedRpcs();
    await deadLetterRpc(call.id, { code: "42501", message: "NOT_GYM_ADMIN" });
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([[ANN, ["trainer:pending"]]]);

    // Cancelling again replaces the refused call, and its success does not restore the row.
    await state().cancelInvite(GYM, ANN, "trainer");
    const again = await getQueuedRpcs();
    expect(again).toHaveLength(1);
    await removeQueuedRpc(again[0].id);
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([]);
    expect(await rows("SELECT id FROM sync_rpc_queue")).toEqual([]);
  });

  it("deletes an invitation only this device has and queues nothing", async () => {
    const id = await membership(ANN, "trainer", { status: "pending", synced: false });
    const { state } = setup();
    await state().cancelInvite(GYM, ANN, "trainer");
    expect(await rows("SELECT id FROM gym_memberships WHERE id = ?", [id])).toEqual([]);
    expect(await getQueuedRpcs()).toEqual([]);
  });

  it("is refused to someone who does not manage the gym's staff", async () => {
    await membership(ANN, "trainer", { status: "pending" });
    const { state } = setup({ profileId: BOB, role: "trainer" });
    await expect(state().cancelInvite(GYM, ANN, "trainer")).rejects.toMatchObject({ name: "StaffChangeRefusedError", reason: "notAllowed" });
    expect(await getQueuedRpcs()).toEqual([]);
  });
});

describe("removeStaff", () => {
  it("tombstones the membership for the push; a pull while it is queued does not bring it back", async () => {
    const id = await membership(ANN, "admin");
    const { state, roster, sync } = setup();
    await state().removeStaff(id);
    expect(await rows("SELECT pending_sync, deleted_at FROM gym_memberships WHERE id = ?", [id])).toEqual([
      { pending_sync: 1, deleted_at: T0 / 1000 },
    ]);
    expect(sync.syncAfterWrite).toHaveBeenCalled();
    await pullMembership(id, ANN, "admin", "active");
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([]);
  });

  it("shows the person again once the server has refused the removal for good", async () => {
    const id = await membership(ANN, "admin");
    const { state, roster } = setup();
    await state().removeStaff(id);
    await markRowAttempt("gym_memberships", id);
    await deadLetterRow("gym_memberships", id, { code: "42501", message: "permission denied" });
    await state().loadStaff(GYM);
    expect(roster().staff).toEqual([[ANN, ["admin:active"]]]);
  });

  it.each([
    ["the gym's owner", { profileId: ANN, role: "admin" }, OWNER, "owner", "protectedMember"],
    ["oneself", { profileId: ANN, role: "admin" }, ANN, "admin", "protectedMember"],
    ["anyone, by a trainer", { profileId: BOB, role: "trainer" }, ANN, "admin", "notAllowed"],
  ])("refuses removing %s and writes nothing", async (_case, actor, profileId, role, reason) => {
    const id = await membership(profileId, role);
    const { state } = setup(actor);
    await expect(state().removeStaff(id)).rejects.toMatchObject({ name: "StaffChangeRefusedError", reason });
    expect(await rows("SELECT pending_sync, deleted_at FROM gym_memberships WHERE id = ?", [id])).toEqual([{ pending_sync: 0, deleted_at: null }]);
  });

  it("throws \"Membership not found\" for an id that no longer exists", async () => {
    const { state, sync } = setup();
    await expect(state().removeStaff("gone")).rejects.toThrow("Membership not found");
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });
});
