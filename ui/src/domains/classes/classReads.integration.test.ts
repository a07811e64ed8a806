// Who the class dialogs offer as instructor, read from the real SQL plugin's mirror.
import { beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase, localDb } from "../../lib/db";
import { readInstructorOptions } from "./classReads";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
let joined = Date.parse("2026-01-01T00:00:00Z");

async function person(id: string, name: string | null, memberships: [role: string, status: string, gymId?: string][]) {
  const db = await getDatabase();
  await db.execute("INSERT INTO profiles (id, email, full_name, created_at, updated_at) VALUES (?, ?, ?, 0, 0)", [id, `${id}@gym.test`, name]);
  for (const [role, status, gymId = GYM] of memberships) {
    joined += 86_400_000;
    await db.execute(
      "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
      [`${id}-${role}-${gymId}`, gymId, id, role, status, Math.floor(joined / 1000)],
    );
  }
}

describe("instructor options", () => {
  it("are the gym's active staff, once each, never its owner even with a trainer membership of their own", async () => {
    await person("owner", "Olga Owner", [["owner", "active"], ["trainer", "active"]]);
    await person("ann", "Ann Admin", [["admin", "active"], ["trainer", "active"]]);
    await person("tom", null, [["trainer", "active"]]);
    await person("pia", "Pia Pending", [["trainer", "pending"]]);
    await person("ivo", "Ivo Inactive", [["practitioner", "inactive"]]);
    await person("cli", "Carla Client", [["client", "active"]]);
    await person("far", "Far Away", [["trainer", "active", "gym-2"], ["owner", "active"]]);
    expect(await readInstructorOptions(localDb, GYM)).toEqual([
      { profileId: "ann", label: "Ann Admin" },
      { profileId: "tom", label: "tom@gym.test" },
    ]);
    // In the other gym, that gym's trainer is offered although they own this one.
    expect(await readInstructorOptions(localDb, "gym-2")).toEqual([{ profileId: "far", label: "Far Away" }]);
  });
});
