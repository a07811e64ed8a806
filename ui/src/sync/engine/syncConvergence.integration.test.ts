// Two front-end sync stacks against the local backend (real PostgreSQL), each with its own mirror.
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { SyncStack } from "../../../test/syncStack";
import { must, startTwoDevices, type TwoDevices } from "../../../test/twoDevices";

let devices: TwoDevices;
let gymId: string;
let memberId: string;
let server: SupabaseClient;
let a: SyncStack;
let b: SyncStack;

const nowSeconds = () => Math.floor(Date.now() / 1000);

async function pendingCount(s: SyncStack): Promise<number | null> {
  return s.modules.local.countUnsyncedLocalRows();
}

async function categoryId(name: string): Promise<string> {
  const rows = await must(server.from("finance_categories").select("id").eq("gym_id", gymId).eq("name", name));
  return (rows as { id: string }[])[0].id;
}

beforeAll(async () => {
  devices = await startTwoDevices("sync-test", "correct horse 1", "KORVANE_SYNC_TEST_BACKEND_PORT");
  ({ gymId, server, a, b } = devices);
  memberId = devices.member.id;
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("convergence of two mirrors through the local backend", () => {
  it("starts with the gym and its members on both mirrors", async () => {
    for (const s of [a, b]) {
      expect(await s.rows("SELECT id FROM gyms")).toEqual([{ id: gymId }]);
      expect((await s.rows("SELECT COUNT(*) AS n FROM gym_memberships WHERE gym_id = ?", [gymId]))[0].n).toBe(3);
      expect((await s.rows("SELECT COUNT(*) AS n FROM finance_categories WHERE gym_id = ?", [gymId]))[0].n).toBe(10);
    }
  });

  it("brings writes made offline on A to B after one cycle each, with nothing left pending on A", async () => {
    a.network.up = false;
    const templateId = randomUUID();
    const financeId = randomUUID();
    const income = await categoryId("membership");
    const t = nowSeconds();
    await a.sql(
      "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, class_type, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, 'Offline spin', 2, '07:30', 45, 'group', ?, ?, 1)",
      [templateId, gymId, t, t],
    );
    await a.sql(
      "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, recorded_by, transaction_date, created_at, pending_sync) " +
        "VALUES (?, ?, ?, 42.5, 'USD', ?, '2026-03-02', ?, 1)",
      [financeId, gymId, income, a.userId, t],
    );
    await a.sql("UPDATE gyms SET name = 'Renamed offline', pending_sync = 1 WHERE id = ?", [gymId]);
    const [routineId, dayId, exerciseId, setId] = [randomUUID(), randomUUID(), randomUUID(), randomUUID()];
    await a.sql(
      "INSERT INTO routines (id, trainer_id, client_id, gym_id, name, is_active, created_as_gym_admin, created_at, updated_at, pending_sync) " +
        "VALUES (?, ?, ?, ?, 'Offline plan', 1, 1, ?, ?, 1)",
      [routineId, a.userId, memberId, gymId, t, t],
    );
    await a.sql(
      'INSERT INTO routine_days (id, routine_id, day_name, weekday, "order", created_at, updated_at, pending_sync) VALUES (?, ?, \'Legs\', 1, 0, ?, ?, 1)',
      [dayId, routineId, t, t],
    );
    await a.sql(
      'INSERT INTO exercises (id, routine_day_id, name, sets, reps, "order", created_at, updated_at, pending_sync) VALUES (?, ?, \'Squat\', 1, \'5\', 0, ?, ?, 1)',
      [exerciseId, dayId, t, t],
    );
    await a.sql(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_weight, set_type, pending_sync) VALUES (?, ?, 1, '5', '100', 'working', 1)",
      [setId, exerciseId],
    );
    await a.service.syncAfterWrite();
    expect(await pendingCount(a)).toBe(7);

    a.network.up = true;
    await a.service.sync();
    await b.service.sync();

    expect(await pendingCount(a)).toBe(0);
    expect(await b.rows("SELECT name, start_time, pending_sync FROM gym_class_templates WHERE id = ?", [templateId])).toEqual([
      { name: "Offline spin", start_time: "07:30", pending_sync: 0 },
    ]);
    expect(await b.rows("SELECT amount, source FROM gym_finances WHERE id = ?", [financeId])).toEqual([
      { amount: 42.5, source: "manual" },
    ]);
    expect((await b.rows("SELECT name FROM gyms"))[0].name).toBe("Renamed offline");
    expect(
      await b.rows(
        "SELECT r.name AS routine, d.day_name AS day, e.name AS exercise, s.reps, s.target_weight FROM routines r " +
          "JOIN routine_days d ON d.routine_id = r.id JOIN exercises e ON e.routine_day_id = d.id JOIN exercise_sets s ON s.exercise_id = e.id WHERE r.id = ?",
        [routineId],
      ),
    ).toEqual([{ routine: "Offline plan", day: "Legs", exercise: "Squat", reps: "5", target_weight: "100" }]);
  });

  it("settles an edit made on both sides on the last push, with no stale pending flag", async () => {
    const templateId = ((await a.rows("SELECT id FROM gym_class_templates WHERE name = 'Offline spin'"))[0] as { id: string }).id;
    a.network.up = false;
    b.network.up = false;
    await a.sql("UPDATE gym_class_templates SET name = 'Edited on A', pending_sync = 1 WHERE id = ?", [templateId]);
    await b.sql("UPDATE gym_class_templates SET name = 'Edited on B', max_capacity = 9, pending_sync = 1 WHERE id = ?", [templateId]);
    a.network.up = true;
    b.network.up = true;
    await a.service.sync();
    await b.service.sync();
    await a.service.sync();

    const onServer = (await must(server.from("gym_class_templates").select("name, max_capacity").eq("id", templateId))) as unknown[];
    expect(onServer).toEqual([{ name: "Edited on B", max_capacity: 9 }]);
    for (const s of [a, b]) {
      expect(await s.rows("SELECT name, max_capacity, pending_sync FROM gym_class_templates WHERE id = ?", [templateId])).toEqual([
        { name: "Edited on B", max_capacity: 9, pending_sync: 0 },
      ]);
    }
  });

  it("gives a refused row up after its limit, retries it on request, and restores the server's row on discard", async () => {
    const store = a.modules.store.createSyncStore(a.service);
    const row = (await a.rows("SELECT id, category_id FROM gym_finances WHERE source = 'manual' LIMIT 1"))[0] as {
      id: string;
      category_id: string;
    };
    await a.sql("UPDATE gym_finances SET category_id = 'not-a-uuid', pending_sync = 1 WHERE id = ?", [row.id]);

    for (let cycle = 1; cycle < 10; cycle++) await store.getState().syncNow();
    expect(store.getState().failures.map((f) => [f.table, f.rowId])).toEqual([["gym_finances", row.id]]);
    expect(store.getState().deadLettered).toEqual([]);

    await store.getState().syncNow();
    await expect.poll(() => store.getState().deadLettered.map((d) => d.rowId)).toEqual([row.id]);
    expect(store.getState().failures).toEqual([]);
    expect(store.getState().deadLettered[0]).toMatchObject({ table: "gym_finances", attempts: 10 });

    await store.getState().retryFailures();
    expect(store.getState().deadLettered).toEqual([]);
    expect(store.getState().failures.map((f) => f.rowId)).toEqual([row.id]);
    expect(await a.rows("SELECT attempts FROM sync_dead_letters WHERE row_id = ?", [row.id])).toEqual([{ attempts: 1 }]);

    await store.getState().discardFailure("gym_finances", row.id);
    expect(await a.rows("SELECT category_id, pending_sync FROM gym_finances WHERE id = ?", [row.id])).toEqual([
      { category_id: row.category_id, pending_sync: 0 },
    ]);
    expect(store.getState().failures).toEqual([]);
    expect(await a.rows("SELECT * FROM sync_dead_letters")).toEqual([]);
  });

  describe("a dues payment queued offline", () => {
    let planId: string;
    let income: string;

    beforeAll(async () => {
      income = await categoryId("membership");
      planId = randomUUID();
      await must(
        server.rpc("create_dues_plan_with_first_payment", {
          p_billing_id: planId,
          p_gym_id: gymId,
          p_profile_id: memberId,
          p_amount: 30,
          p_currency: "USD",
          p_period: "monthly",
          p_cycle_start: "2026-01-01",
          p_category_id: income,
          p_idempotency_key: randomUUID(),
        }),
      );
      await a.service.sync();
      await b.service.sync();
    });

    async function serverPaidThrough(): Promise<string> {
      const rows = (await must(server.from("gym_member_billing").select("paid_through").eq("id", planId))) as { paid_through: string }[];
      return rows[0].paid_through;
    }

    async function queuePaymentOffline(s: SyncStack, paidOn: string): Promise<string> {
      s.network.up = false;
      const key = randomUUID();
      await s.modules.queue.enqueueRpc(
        "register_dues_payment",
        s.modules.dues.registerDuesPaymentArgs(planId, { amount: 30, categoryId: income, transactionDate: paidOn }, key),
      );
      await s.sql(
        "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, client_id, recorded_by, transaction_date, source, created_at) " +
          "VALUES (?, ?, ?, 30, 'USD', ?, ?, ?, 'dues', ?)",
        [key, gymId, income, memberId, s.userId, paidOn, nowSeconds()],
      );
      await s.sql("UPDATE gym_member_billing SET paid_through = '2099-12-31' WHERE id = ?", [planId]);
      return key;
    }

    async function expectOnePayment(key: string, paidThrough: string) {
      const rows = (await must(server.from("gym_finances").select("id").eq("id", key))) as unknown[];
      expect(rows.length).toBe(1);
      expect(await serverPaidThrough()).toBe(paidThrough);
      for (const s of [a, b]) {
        expect(await s.rows("SELECT source FROM gym_finances WHERE id = ?", [key])).toEqual([{ source: "dues" }]);
        expect(await s.rows("SELECT paid_through FROM gym_member_billing WHERE id = ?", [planId])).toEqual([
          { paid_through: paidThrough },
        ]);
        expect(await s.modules.queue.countQueuedRpcs()).toBe(0);
      }
    }

    it("is applied exactly once when the connection drops during its replay", async () => {
      const before = await serverPaidThrough();
      const key = await queuePaymentOffline(a, "2026-03-05");
      await devices.backend.armFault({ path: "/rest/v1/rpc/register_dues_payment", mode: "drop", count: 1 });
      a.network.up = true;
      await a.service.sync();
      await b.service.sync();
      const after = await serverPaidThrough();
      expect(after > before).toBe(true);
      await expectOnePayment(key, after);

      // Another round changes nothing.
      await a.service.sync();
      await b.service.sync();
      await expectOnePayment(key, after);
    });

    it("survives a stack killed in the middle of a cycle: nothing lost, nothing applied twice", async () => {
      const before = await serverPaidThrough();
      const key = await queuePaymentOffline(a, "2026-04-05");
      const templateId = randomUUID();
      await a.sql(
        "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, class_type, created_at, updated_at, pending_sync) " +
          "VALUES (?, ?, 'Made before the crash', 4, '19:00', 60, 'group', ?, ?, 1)",
        [templateId, gymId, nowSeconds(), nowSeconds()],
      );
      // The server applies the call, but its answer never reaches the stack.
      const held = a.network.holdAnswer((address) => address.includes("/rpc/register_dues_payment"));
      a.network.up = true;
      void a.service.sync();
      await held.reached;
      a.kill();
      expect(await must(server.from("gym_finances").select("id").eq("id", key))).toEqual([{ id: key }]);

      a = await devices.restart("a");
      expect(await a.modules.queue.countQueuedRpcs()).toBe(1);
      await a.service.sync();
      await b.service.sync();

      const after = await serverPaidThrough();
      expect(after > before).toBe(true);
      await expectOnePayment(key, after);
      const templates = (await must(server.from("gym_class_templates").select("name").eq("id", templateId))) as unknown[];
      expect(templates).toEqual([{ name: "Made before the crash" }]);
      expect(await pendingCount(a)).toBe(0);
      expect(await b.rows("SELECT name FROM gym_class_templates WHERE id = ?", [templateId])).toEqual([
        { name: "Made before the crash" },
      ]);
    });
  });
});
