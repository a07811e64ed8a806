// A staff invitation cancelled on one device, through the real queue, mirror and local backend: its tombstone goes once the server has let it go.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signUpPerson } from "../../../test/gymPeople";
import { must, startTwoDevices, type TwoDevices } from "../../../test/twoDevices";

const PASSWORD = "correct horse 1";
let devices: TwoDevices;

beforeAll(async () => {
  devices = await startTwoDevices("cancelled-invite-test", PASSWORD, "KORVANE_CANCELLED_INVITE_TEST_BACKEND_PORT");
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("a cancelled staff invitation", () => {
  it("leaves no tombstone behind once the server no longer has the invitation", async () => {
    const { gymId, server } = devices;
    const invitees = [await signUpPerson(devices.backend, "invitee-1", PASSWORD), await signUpPerson(devices.backend, "invitee-2", PASSWORD)];
    const membershipIds: string[] = [];
    for (const invitee of invitees) {
      const id = crypto.randomUUID();
      await must(server.from("gym_memberships").insert({ id, gym_id: gymId, profile_id: invitee.id, role: "practitioner", status: "pending" }).select("id"));
      membershipIds.push(id);
    }
    // Started again last, so the staff writes below load over this device's own mirror.
    const a = await devices.restart("a");
    await a.service.sync();
    const { cancelStaffInvite } = await import("./staffWrites");
    const deps = {
      refreshRpcQueueStatus: () => a.service.refreshRpcQueueStatus(),
      now: () => Date.now(),
      actor: () => ({ profileId: a.userId, role: "owner" }),
    };

    for (const invitee of invitees) await cancelStaffInvite(deps, gymId, invitee.id, "practitioner");
    const held = "SELECT id FROM gym_memberships WHERE id IN (?, ?) AND deleted_at IS NOT NULL ORDER BY id";
    expect(await a.rows(held, membershipIds)).toHaveLength(2);

    await a.service.sync();
    expect(await must(server.from("gym_memberships").select("id").in("id", membershipIds))).toEqual([]);
    expect(await a.rows("SELECT id FROM gym_memberships WHERE id IN (?, ?)", membershipIds)).toEqual([]);
    expect(await a.modules.queue.countQueuedRpcs()).toBe(0);
  });
});
