// Deletions between two devices through the local backend: what one removes, or the server no longer has, leaves the other's mirror.
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { SyncStack } from "../../../test/syncStack";
import { must, startTwoDevices, type TwoDevices } from "../../../test/twoDevices";
import { sumCents, toCents } from "../../lib/money/money";

const MONTH = "2026-03";

let devices: TwoDevices;
let gymId: string;
let memberId: string;
let server: SupabaseClient;
let a: SyncStack;
let b: SyncStack;

const syncBoth = async () => {
  await a.service.sync();
  await b.service.sync();
};

type Entry = { id: string; category_id: string; amount: number | string };

/** A month's income and expense in cents, by the category types the server holds. */
async function monthTotals(entries: readonly Entry[]): Promise<{ income: number; expense: number }> {
  const categories = (await must(server.from("finance_categories").select("id, type").eq("gym_id", gymId))) as { id: string; type: string }[];
  const typeOf = new Map(categories.map((c) => [c.id, c.type]));
  const of = (type: string) => sumCents(entries.filter((e) => typeOf.get(e.category_id) === type).map((e) => Number(e.amount)));
  return { income: of("income"), expense: of("expense") };
}

async function serverMonth(): Promise<Entry[]> {
  return (await must(
    server.from("gym_finances").select("id, category_id, amount").eq("gym_id", gymId).gte("transaction_date", `${MONTH}-01`).lte("transaction_date", `${MONTH}-31`),
  )) as Entry[];
}

async function mirrorMonth(s: SyncStack): Promise<Entry[]> {
  return (await s.rows(
    "SELECT id, category_id, amount FROM gym_finances WHERE gym_id = ? AND deleted_at IS NULL AND substr(transaction_date, 1, 7) = ?",
    [gymId, MONTH],
  )) as Entry[];
}

async function categoryId(type: string): Promise<string> {
  const rows = (await must(server.from("finance_categories").select("id").eq("gym_id", gymId).eq("type", type).limit(1))) as { id: string }[];
  return rows[0].id;
}

beforeAll(async () => {
  devices = await startTwoDevices("deletion-test", "correct horse 21", "KORVANE_DELETION_TEST_BACKEND_PORT");
  ({ gymId, server, a, b } = devices);
  memberId = devices.member.id;
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("a deletion reaches the other device", () => {
  it("takes a finance entry deleted on A off B after B's next cycle, and B's month totals follow the server's", async () => {
    const [income, expense] = [await categoryId("income"), await categoryId("expense")];
    const [deleted, kept, spent] = [randomUUID(), randomUUID(), randomUUID()];
    const t = Math.floor(Date.now() / 1000);
    for (const [id, category, amount] of [[deleted, income, 9], [kept, income, 20.1], [spent, expense, 4.35]] as const) {
      await a.sql(
        "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, recorded_by, transaction_date, created_at, pending_sync) " +
          "VALUES (?, ?, ?, ?, 'EUR', ?, ?, ?, 1)",
        [id, gymId, category, amount, a.userId, `${MONTH}-09`, t],
      );
    }
    await syncBoth();
    expect((await mirrorMonth(b)).map((e) => e.id).sort()).toEqual([deleted, kept, spent].sort());

    // Deleted on A well outside the undo window, so this cycle sends it.
    await a.sql("UPDATE gym_finances SET deleted_at = ?, pending_sync = 1 WHERE id = ?", [t - 60, deleted]);
    await a.service.sync();
    expect(await serverMonth()).toHaveLength(2);
    expect(await a.rows("SELECT id FROM gym_finances WHERE id = ?", [deleted])).toEqual([]);

    await b.service.sync();
    expect(await b.rows("SELECT id FROM gym_finances WHERE id = ?", [deleted])).toEqual([]);
    const totals = await monthTotals(await mirrorMonth(b));
    expect(totals).toEqual(await monthTotals(await serverMonth()));
    expect(totals).toEqual({ income: toCents(20.1), expense: toCents(4.35) });
  });

  it("takes a dues plan deleted on the server off B's mirror and keeps the gym's other plans", async () => {
    const [gone, edited] = [randomUUID(), randomUUID()];
    for (const id of [gone, edited]) {
      await must(
        server.from("gym_member_billing").insert({ id, gym_id: gymId, profile_id: memberId, amount: 30, currency: "EUR", period: "monthly", cycle_start: "2026-01-01" }),
      );
    }
    await b.service.sync();
    expect((await b.rows("SELECT id FROM gym_member_billing WHERE id IN (?, ?)", [gone, edited])).length).toBe(2);

    await must(server.from("gym_member_billing").delete().eq("id", gone));
    await b.service.sync();
    expect(await b.rows("SELECT id FROM gym_member_billing WHERE id = ?", [gone])).toEqual([]);
    expect(await b.rows("SELECT id FROM gym_member_billing WHERE id = ?", [edited])).toEqual([{ id: edited }]);
  });
});
