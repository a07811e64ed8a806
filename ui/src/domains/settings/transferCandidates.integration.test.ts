import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, gymMemberships, initializeDatabase, localDb, profiles } from "../../lib/db";
import { readTransferCandidates } from "./transferCandidates";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  const db = await getDatabase();
  await db.execute("DELETE FROM gym_memberships");
  await db.execute("DELETE FROM profiles");
});

async function person(id: string, fullName: string | null, memberships: { gym?: string; role: string; status?: string; deleted?: boolean }[]) {
  await localDb.insert(profiles).values({ id, email: `${id}@gym.test`, fullName });
  for (const [index, m] of memberships.entries()) {
    await localDb.insert(gymMemberships).values({
      id: `${id}-${index}`,
      gymId: m.gym ?? "g-1",
      profileId: id,
      role: m.role,
      status: m.status ?? "active",
      deletedAt: m.deleted ? new Date() : null,
    });
  }
}

describe("readTransferCandidates", () => {
  it("offers active admins and trainers of the gym by name, else e-mail, and nobody else", async () => {
    await person("me", "Olga Owner", [{ role: "owner" }, { role: "admin" }]);
    await person("admin", "Bea Admin", [{ role: "admin" }]);
    await person("trainer", null, [{ role: "trainer" }]);
    await person("both", "Ciro", [{ role: "trainer", status: "pending" }, { role: "admin" }]);
    await person("pending", "Dana", [{ role: "admin", status: "pending" }]);
    await person("practitioner", "Eli", [{ role: "practitioner" }]);
    await person("client", "Fede", [{ role: "client" }]);
    await person("removed", "Gus", [{ role: "admin", deleted: true }]);
    await person("elsewhere", "Hana", [{ gym: "g-2", role: "admin" }]);
    expect(await readTransferCandidates("g-1", "me")).toEqual([
      { profileId: "admin", label: "Bea Admin" },
      { profileId: "both", label: "Ciro" },
      { profileId: "trainer", label: "trainer@gym.test" },
    ]);
  });
});
