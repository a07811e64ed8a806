import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, gymInviteCodes, initializeDatabase, localDb } from "../../lib/db";
import { getPendingSync } from "../../sync/push/pendingRows";
import { renewCollidedJoinCode, subscribeJoinCodeRenewals } from "./joinCodeCollisions";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "11111111-1111-4111-8111-111111111111";
const unique = { code: "23505", message: 'duplicate key value violates unique constraint "gym_invite_codes_code_key"' };

beforeEach(async () => {
  fixture.route((driver) => driver);
  await (await getDatabase()).execute("DELETE FROM gym_invite_codes");
  await localDb.insert(gymInviteCodes).values({
    id: "code-1",
    gymId: GYM,
    code: "ABCDEF",
    createdBy: "u1",
    expiresAt: new Date("2026-04-01T00:00:00Z"),
    maxUses: 1,
    currentUses: 0,
    pendingSync: true,
  });
});

async function pendingRow() {
  return (await getPendingSync("gym_invite_codes"))[0];
}

function deps(codes: string[]) {
  return { newCode: vi.fn(() => codes.shift() ?? "ZZZZZZ"), syncAfterWrite: vi.fn(async () => {}) };
}

describe("renewCollidedJoinCode", () => {
  it("gives a code the server already knows a fresh one, keeps it pending and pushes again", async () => {
    const seen: unknown[] = [];
    const stop = subscribeJoinCodeRenewals((renewal) => seen.push(renewal));
    const given = deps(["ABCDEF", "QRSTUV"]);
    const renewal = await renewCollidedJoinCode(await pendingRow(), unique, given);
    stop();
    expect(renewal).toEqual({ id: "code-1", code: "QRSTUV" });
    expect(seen).toEqual([renewal]);
    expect(await pendingRow()).toMatchObject({ id: "code-1", code: "QRSTUV", pending_sync: 1 });
    expect(given.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a refusal other than a collision", { code: "42501", message: "permission denied" }],
    ["a refusal without a state", new Error("fetch failed")],
  ])("leaves the code alone after %s", async (_case, error) => {
    const given = deps(["QRSTUV"]);
    expect(await renewCollidedJoinCode(await pendingRow(), error, given)).toBeNull();
    expect(await pendingRow()).toMatchObject({ code: "ABCDEF" });
    expect(given.syncAfterWrite).not.toHaveBeenCalled();
  });

  it("does not touch a row that changed since it was sent", async () => {
    const sent = await pendingRow();
    await localDb.update(gymInviteCodes).set({ pendingSync: false });
    expect(await renewCollidedJoinCode(sent, unique, deps(["QRSTUV"]))).toBeNull();
    expect((await (await getDatabase()).select("SELECT code FROM gym_invite_codes"))[0]).toEqual({ code: "ABCDEF" });
  });
});
