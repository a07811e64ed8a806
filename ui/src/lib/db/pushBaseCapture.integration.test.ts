// The push-base triggers over the real SQL plugin: every table with a push state has all four after start-up.
import { afterEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase } from "./database";
import { __resetInitializationForTests, initializeDatabase } from "./initialize";
import { tablesMissingPushBaseTriggers } from "./pushBaseCapture";

const fixture = useFreshLocalDatabase();

afterEach(() => {
  vi.restoreAllMocks();
  fixture.route((driver) => driver);
});

async function triggerCount(): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ n: number }>("SELECT count(*) AS n FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_push_base_%'");
  return rows[0].n;
}

async function pushStateTableCount(): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ n: number }>(
    "SELECT count(*) AS n FROM sqlite_master m WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) c WHERE c.name = 'pending_sync')",
  );
  return rows[0].n;
}

describe("start-up's push-base triggers", () => {
  it("are all there after two set-ups asked for at once, with nothing logged", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const [first, second] = await Promise.all([initializeDatabase(), initializeDatabase()]);
    expect([first, second]).toEqual([true, true]);
    expect(logged).not.toHaveBeenCalled();
    expect(await tablesMissingPushBaseTriggers(await getDatabase())).toEqual([]);
    expect(await triggerCount()).toBe(4 * (await pushStateTableCount()));
  });

  it("are put back where one failed to be made", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    __resetInitializationForTests();
    let refused = false;
    fixture.route((driver) => ({
      invoke(command, args) {
        if (!refused && command === "plugin:sql|execute" && String(args.query).startsWith("CREATE TRIGGER sync_push_base_made_gym_class_instances")) {
          refused = true;
          return Promise.reject(new Error("database is locked"));
        }
        return driver.invoke(command, args);
      },
    }));
    await expect(initializeDatabase()).resolves.toBe(true);
    expect(refused).toBe(true);
    expect(await tablesMissingPushBaseTriggers(await getDatabase())).toEqual([]);
  });
});
