import { afterEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase } from "./database";
import { __resetInitializationForTests, initializeDatabase } from "./initialize";
import { getSchemaDriftError, SchemaDriftError } from "./schemaDrift";

const fixture = useFreshLocalDatabase();

afterEach(() => {
  vi.restoreAllMocks();
  fixture.route((driver) => driver);
});

describe("initializeDatabase after a failure", () => {
  it("answers false without completing, then runs every step again and succeeds", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let refused = false;
    fixture.route((driver) => ({
      invoke(command, args) {
        if (!refused && command === "plugin:sql|execute" && String(args.query).includes("CREATE TABLE IF NOT EXISTS gyms")) {
          refused = true;
          return Promise.reject(new Error("database is locked"));
        }
        return driver.invoke(command, args);
      },
    }));
    await expect(initializeDatabase()).resolves.toBe(false);
    expect(logged).toHaveBeenCalledWith(
      "[gym-desktop/db] initializeDatabase failed:",
      expect.objectContaining({ message: "database is locked" }),
    );
    const db = await getDatabase();
    // The script stopped at the failing statement.
    expect(await db.select("SELECT name FROM pragma_table_info('sync_dead_letters')")).not.toEqual([]);
    expect(await db.select("SELECT name FROM sqlite_master WHERE name = 'local_backfills'")).toEqual([]);

    await expect(initializeDatabase()).resolves.toBe(true);
    expect(getSchemaDriftError()).toBeNull();
    expect(await db.select("SELECT name FROM local_backfills")).toEqual([{ name: "routine_days.weekday" }]);
  });

  it("answers true at once after completing, sending nothing", async () => {
    const sent = fixture.driver().requests.length;
    await expect(initializeDatabase()).resolves.toBe(true);
    expect(fixture.driver().requests.length).toBe(sent);
  });
});

describe("degraded mode", () => {
  it("keeps the drift error, logs it and completes with true", async () => {
    const db = await getDatabase();
    await db.execute("DROP TABLE exercise_sets");
    await db.execute("CREATE TABLE exercise_sets (id TEXT PRIMARY KEY, Exercise_Id TEXT NOT NULL)");
    // The push-base triggers name every column; start-up puts them back over the columns left.
    await db.execute("DROP TRIGGER sync_push_base_capture_profiles");
    await db.execute("DROP TRIGGER sync_push_base_made_profiles");
    await db.execute("ALTER TABLE profiles DROP COLUMN notification_prefs");
    __resetInitializationForTests();
    const warned = vi.spyOn(console, "warn").mockImplementation(() => undefined);

    await expect(initializeDatabase()).resolves.toBe(true);

    const kept = getSchemaDriftError();
    expect(kept).toBeInstanceOf(SchemaDriftError);
    expect(kept?.report).toEqual({
      missingTables: [],
      drifted: [
        { table: "profiles", missing: ["notification_prefs"] },
        {
          table: "exercise_sets",
          missing: ["set_number", "reps", "target_weight", "target_rpe", "rest_seconds", "set_type", "notes", "synced_at", "pending_sync", "deleted_at"],
        },
      ],
    });
    expect(warned).toHaveBeenCalledWith("[db] schema drift — continuing degraded:", kept?.message);
    const sent = fixture.driver().requests.length;
    await expect(initializeDatabase()).resolves.toBe(true);
    expect(fixture.driver().requests.length).toBe(sent);
  });
});
