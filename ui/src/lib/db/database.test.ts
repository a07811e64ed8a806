import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { eq } from "drizzle-orm";
import { afterEach, describe, expect, it, vi } from "vitest";
import { APP_IDENTIFIER } from "../../../test/sqlDriver";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase } from "./database";
import { initializeDatabase } from "./initialize";
import { localDb } from "./localDb";
import { gyms } from "./schema";

afterEach(() => vi.restoreAllMocks());

describe("the shared database handle", () => {
  const db = useFreshLocalDatabase();

  it("opens nothing when a query is merely built", () => {
    localDb.select().from(gyms).where(eq(gyms.id, "x"));
    expect(db.driver().loadRequestCount()).toBe(0);
  });

  it("shares one load between calls made before it settles", async () => {
    const first = getDatabase();
    const second = getDatabase();
    expect(db.driver().loadRequestCount()).toBe(1);
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    await expect(a.select("SELECT 1 AS one")).resolves.toEqual([{ one: 1 }]);
    await getDatabase();
    expect(db.driver().loadRequestCount()).toBe(1);
    expect(db.driver().requests[0]).toMatchObject({ cmd: "load", db: "sqlite:trelnock-gym.db" });
  });

  it("fails one statement without undoing earlier ones", async () => {
    const handle = await getDatabase();
    await handle.execute("CREATE TABLE scratch (v INTEGER)");
    await handle.execute("INSERT INTO scratch (v) VALUES (?)", [1]);
    await expect(handle.execute("INSERT INTO no_such_table (v) VALUES (1)")).rejects.toMatchObject({
      name: "NativeCommandError",
      message: expect.stringMatching(/no such table/),
    });
    await expect(handle.select("SELECT v FROM scratch")).resolves.toEqual([{ v: 1 }]);
  });
});

describe("a failed load", () => {
  const db = useFreshLocalDatabase({
    prepareConfigHome(configHome) {
      const folder = join(configHome, APP_IDENTIFIER);
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, "trelnock-gym.db"), "this is not a database file\n".repeat(200));
    },
  });

  it("stays failed for the process without a second load request", async () => {
    const firstError = await getDatabase().catch((e: unknown) => e);
    expect(firstError).toBeInstanceOf(Error);
    const secondError = await getDatabase().catch((e: unknown) => e);
    expect(secondError).toBe(firstError);
    await expect(localDb.select().from(gyms)).rejects.toMatchObject({ cause: firstError });
    expect(db.driver().loadRequestCount()).toBe(1);
  });

  it("makes initializeDatabase answer false on every call", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(initializeDatabase()).resolves.toBe(false);
    await expect(initializeDatabase()).resolves.toBe(false);
    expect(logged).toHaveBeenCalledTimes(2);
    expect(logged.mock.calls[0][0]).toBe("[gym-desktop/db] initializeDatabase failed:");
    expect(db.driver().loadRequestCount()).toBe(1);
  });
});
