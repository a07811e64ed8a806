import { and, asc, desc, eq, inArray, isNull } from "drizzle-orm";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase } from "./database";
import { initializeDatabase } from "./initialize";
import { localDb } from "./localDb";
import { exerciseSets, exercises, gymFinances, gymMemberships, gyms, routineDays, routines } from "./schema";

const db = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

afterEach(() => vi.useRealTimers());

const raw = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);

describe("reads", () => {
  it("answers no row for a first-row read that matches nothing", async () => {
    await expect(localDb.select().from(gyms).where(eq(gyms.id, "missing")).get()).resolves.toBeUndefined();
    await expect(
      localDb.query.routines.findFirst({ where: eq(routines.id, "missing") }),
    ).resolves.toBeUndefined();
  });

  it("maps values by the statement's column order, not by declaration order", async () => {
    await localDb.insert(gyms).values({ id: "g-order", name: "Order Gym", city: "Rosario" });
    const row = await localDb
      .select({ city: gyms.city, id: gyms.id, name: gyms.name })
      .from(gyms)
      .where(eq(gyms.id, "g-order"))
      .get();
    expect(row).toEqual({ city: "Rosario", id: "g-order", name: "Order Gym" });
  });

  it("keeps both columns of a join that share a name, each in its place", async () => {
    await localDb.insert(gyms).values({ id: "g-join", name: "Join Gym" });
    await localDb.insert(gymMemberships).values({ id: "m-join", gymId: "g-join", profileId: "p-join", role: "client" });
    const [row] = await localDb
      .select({ gymId: gyms.id, membershipId: gymMemberships.id, role: gymMemberships.role })
      .from(gyms)
      .innerJoin(gymMemberships, eq(gymMemberships.gymId, gyms.id))
      .where(eq(gyms.id, "g-join"));
    expect(row).toEqual({ gymId: "g-join", membershipId: "m-join", role: "client" });
  });

  it("matches no row for an IN filter with an empty list", async () => {
    await localDb.insert(gyms).values({ id: "g-in", name: "In Gym" });
    await expect(localDb.select().from(gyms).where(inArray(gyms.id, []))).resolves.toEqual([]);
    const found = await localDb.select({ id: gyms.id }).from(gyms).where(inArray(gyms.id, ["g-in", "nope"]));
    expect(found).toEqual([{ id: "g-in" }]);
  });
});

describe("value encodings", () => {
  it("stores instants as whole seconds and reads them back truncated", async () => {
    await localDb.insert(gyms).values({
      id: "g-time",
      name: "Time Gym",
      createdAt: new Date(1_767_225_600_999),
      updatedAt: new Date(1_767_225_601_500),
    });
    expect(await raw("SELECT created_at, updated_at FROM gyms WHERE id = ?", ["g-time"])).toEqual([
      { created_at: 1_767_225_600, updated_at: 1_767_225_601 },
    ]);
    const row = await localDb.select().from(gyms).where(eq(gyms.id, "g-time")).get();
    expect(row?.createdAt.getTime()).toBe(1_767_225_600_000);
    expect(row?.updatedAt.getTime()).toBe(1_767_225_601_000);
  });

  it.each([
    [1, true],
    [0, false],
    [2, false],
    [-1, false],
  ])("reads a stored boolean %s as %s", async (stored, expected) => {
    const id = `g-flag-${stored}`;
    await localDb.insert(gyms).values({ id, name: "Flag Gym" });
    await (await getDatabase()).execute("UPDATE gyms SET is_public = ? WHERE id = ?", [stored, id]);
    const row = await localDb.select({ isPublic: gyms.isPublic }).from(gyms).where(eq(gyms.id, id)).get();
    expect(row?.isPublic).toBe(expected);
  });

  it("fills now-on-insert columns with the current second and sends the other defaults", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(1_767_225_600_750));
    await localDb.insert(gymFinances).values({
      id: "f-default",
      gymId: "g1",
      categoryId: "c1",
      amount: 12.5,
      recordedBy: "p1",
      transactionDate: "2026-01-01",
    });
    const [stored] = await raw("SELECT created_at, source, currency, pending_sync FROM gym_finances WHERE id = ?", [
      "f-default",
    ]);
    expect(stored).toEqual({ created_at: 1_767_225_600, source: "manual", currency: "USD", pending_sync: 0 });
    const insert = db
      .driver()
      .requests.filter((r) => r.cmd === "execute" && String(r.query).startsWith("insert into \"gym_finances\""))
      .at(-1);
    expect(insert?.values).toEqual(expect.arrayContaining(["manual", "USD", 1_767_225_600]));
  });
});

describe("writes", () => {
  it("upserts on the primary key, setting only the listed columns", async () => {
    await localDb.insert(gyms).values({ id: "g-up", name: "Before", city: "Salta" });
    await localDb
      .insert(gyms)
      .values({ id: "g-up", name: "After", city: "Ignored" })
      .onConflictDoUpdate({ target: gyms.id, set: { name: "After" } });
    const row = await localDb.select({ name: gyms.name, city: gyms.city }).from(gyms).where(eq(gyms.id, "g-up")).get();
    expect(row).toEqual({ name: "After", city: "Salta" });
  });

  it("updates and deletes only the filtered rows", async () => {
    await localDb.insert(gyms).values([
      { id: "g-w1", name: "One", city: "X" },
      { id: "g-w2", name: "Two", city: "X" },
    ]);
    await localDb.update(gyms).set({ pendingSync: true }).where(eq(gyms.id, "g-w1"));
    await localDb.delete(gyms).where(and(eq(gyms.city, "X"), eq(gyms.pendingSync, false)));
    const left = await localDb.select({ id: gyms.id, pendingSync: gyms.pendingSync }).from(gyms).where(eq(gyms.city, "X"));
    expect(left).toEqual([{ id: "g-w1", pendingSync: true }]);
  });
});

describe("nested routine reads", () => {
  it("loads a routine with its days, exercises and sets in the asked order", async () => {
    await localDb.insert(routines).values({ id: "r1", trainerId: "t1", gymId: "g1", name: "Strength" });
    await localDb.insert(routineDays).values([
      { id: "d2", routineId: "r1", dayName: "Pull", weekday: 3, order: 2 },
      { id: "d1", routineId: "r1", dayName: "Push", weekday: 1, order: 1 },
      { id: "d-gone", routineId: "r1", dayName: "Old", order: 3, deletedAt: new Date(1_767_225_600_000) },
    ]);
    await localDb.insert(exercises).values([
      { id: "e1", routineDayId: "d1", name: "Bench", sets: 3, reps: "8-10", order: 1, targetRpe: 8 },
    ]);
    await localDb.insert(exerciseSets).values([
      { id: "s2", exerciseId: "e1", setNumber: 2, reps: "8", weight: "62.5" },
      { id: "s1", exerciseId: "e1", setNumber: 1, reps: "10", weight: "60", setType: "warmup" },
    ]);
    expect(await raw("SELECT target_weight FROM exercise_sets WHERE id = 's1'")).toEqual([{ target_weight: "60" }]);

    const routine = await localDb.query.routines.findFirst({
      where: eq(routines.id, "r1"),
      with: {
        routineDays: {
          where: isNull(routineDays.deletedAt),
          orderBy: [asc(routineDays.order)],
          with: { exercises: { with: { exerciseSets: { orderBy: [desc(exerciseSets.setNumber)] } } } },
        },
      },
    });
    expect(routine?.isTemplate).toBe(false);
    expect(routine?.createdAt).toBeInstanceOf(Date);
    expect(routine?.routineDays.map((d) => d.id)).toEqual(["d1", "d2"]);
    const [bench] = routine!.routineDays[0].exercises;
    expect(bench).toMatchObject({ name: "Bench", targetRpe: 8 });
    expect(bench.exerciseSets.map((s) => [s.setNumber, s.weight, s.setType, s.pendingSync])).toEqual([
      [2, "62.5", "working", false],
      [1, "60", "warmup", false],
    ]);
  });
});
