// Server pages written into the real mirror through the native SQL driver.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { writePulledRows } from "./pulledRows";
import type { ServerRecord } from "./rowWriter";
import { financeWriter } from "./pullTables";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  await (await getDatabase()).execute("DELETE FROM gym_finances");
});

const NOW = 1_767_225_600;
const options = () => ({ isCurrent: () => true, nowSeconds: NOW, logger: { error: vi.fn() } });

function finance(i: number, extra: ServerRecord = {}): ServerRecord {
  return {
    id: `f-${String(i).padStart(5, "0")}`,
    gym_id: "g1",
    category_id: "c1",
    amount: i % 2 === 0 ? i : i + 0.25,
    currency: "USD",
    recorded_by: "p1",
    transaction_date: "2026-01-02",
    source: "manual",
    created_at: "2026-01-02T10:00:00.500Z",
    ...extra,
  };
}

const upserts = () =>
  fixture.driver().requests.filter((r) => r.cmd === "execute" && String(r.query).startsWith('INSERT INTO "gym_finances"'));

// SQLite's default cap on the values one statement binds.
const SQLITE_MAX_VARIABLES = 32_766;
const perStatement = Math.floor(SQLITE_MAX_VARIABLES / Object.keys(financeWriter.localValues(finance(0), NOW)).length);

describe("pulled pages", () => {
  it.each([
    [1, 1],
    [perStatement, 1],
    [perStatement + 1, 2],
    [3 * perStatement, 3],
  ])("writes %i rows in %i statement(s)", async (count, statements) => {
    const before = upserts().length;
    const rows = Array.from({ length: count }, (_, i) => finance(i));
    expect(await writePulledRows(financeWriter, rows, options())).toBe(count);
    expect(upserts().length - before).toBe(statements);
    const [{ n }] = await (await getDatabase()).select<{ n: number }>("SELECT count(*) AS n FROM gym_finances");
    expect(n).toBe(count);
  });

  it("lands every value with its column's type, whatever the text holds", async () => {
    const texts = ['say "hi" \\ bye', "línea\nnueva 日本 🏋", "", null];
    const rows = texts.map((description, i) => finance(i, { description }));
    await writePulledRows(financeWriter, rows, options());
    const stored = await (await getDatabase()).select(
      "SELECT description, amount, typeof(amount) AS amount_type, created_at, synced_at, pending_sync FROM gym_finances ORDER BY id",
    );
    expect(stored).toEqual(
      texts.map((description, i) => ({
        description,
        amount: i % 2 === 0 ? i : i + 0.25,
        amount_type: "real",
        created_at: 1_767_348_000,
        synced_at: NOW,
        pending_sync: 0,
      })),
    );
  });

  it("keeps a pending or tombstoned local row in the middle of a page, and writes rows of other column sets", async () => {
    const db = await getDatabase();
    await writePulledRows(financeWriter, [finance(1), finance(2)], options());
    await db.execute("UPDATE gym_finances SET description = 'local edit', pending_sync = 1 WHERE id = 'f-00001'");
    await db.execute("UPDATE gym_finances SET description = 'deleted here', deleted_at = 5 WHERE id = 'f-00002'");
    const page = [
      finance(0, { description: "server" }),
      finance(1, { description: "server" }),
      finance(2, { description: "server" }),
      { ...finance(3), client_id: "m1" },
    ];
    delete page[3].description;
    expect(await writePulledRows(financeWriter, page, options())).toBe(2);
    expect(await db.select("SELECT id, description, client_id FROM gym_finances ORDER BY id")).toEqual([
      { id: "f-00000", description: "server", client_id: null },
      { id: "f-00001", description: "local edit", client_id: null },
      { id: "f-00002", description: "deleted here", client_id: null },
      { id: "f-00003", description: null, client_id: "m1" },
    ]);
  });

  it("skips and logs only the row the database refuses", async () => {
    const opts = options();
    const rows = [finance(0), finance(1, { category_id: null }), finance(2)];
    expect(await writePulledRows(financeWriter, rows, opts)).toBe(2);
    expect(opts.logger.error).toHaveBeenCalledTimes(1);
    expect(opts.logger.error).toHaveBeenCalledWith("[gym-sync] upsert gym_finance failed:", expect.anything());
    const ids = (await (await getDatabase()).select<{ id: string }>("SELECT id FROM gym_finances ORDER BY id")).map((r) => r.id);
    expect(ids).toEqual(["f-00000", "f-00002"]);
  });
});
