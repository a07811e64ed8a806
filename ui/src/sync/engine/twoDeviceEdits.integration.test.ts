// Two devices editing the same records through the local backend: what each one's push leaves standing.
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
const seeded = (table: string, row: Record<string, unknown>) => devices.seeded(table, row);
const onServer = (table: string, columns: string, id: string) => devices.onServer(table, columns, id);
const onBothMirrors = (table: string, columns: string, id: string) => devices.onBothMirrors(table, columns, id);
const syncBoth = () => devices.syncBoth();

beforeAll(async () => {
  devices = await startTwoDevices("edits-test", "correct horse 1", "KORVANE_EDITS_TEST_BACKEND_PORT");
  ({ gymId, server, a, b } = devices);
  memberId = devices.member.id;
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("a record removed on one device", () => {
  it("stays removed when the other edits its stale copy offline, which drops it and says so", async () => {
    const planId = await seeded("gym_member_billing", {
      profile_id: memberId,
      amount: 60,
      currency: "EUR",
      period: "monthly",
      cycle_start: "2026-03-01",
    });
    b.network.up = false;
    // Past the undo window, as "Remove dues" leaves it once its toast is gone.
    await a.sql("UPDATE gym_member_billing SET deleted_at = ?, pending_sync = 1 WHERE id = ?", [Math.floor(Date.now() / 1000) - 60, planId]);
    await a.service.sync();
    expect(await onServer("gym_member_billing", "id", planId)).toEqual([]);

    await b.sql("UPDATE gym_member_billing SET amount = 66, pending_sync = 1 WHERE id = ?", [planId]);
    b.network.up = true;
    await b.service.sync();

    expect(await onServer("gym_member_billing", "id", planId)).toEqual([]);
    expect(await b.rows("SELECT id FROM gym_member_billing WHERE id = ?", [planId])).toEqual([]);
    expect(await b.modules.local.countUnsyncedLocalRows()).toBe(0);
    await b.modules.removed.refreshRemovedElsewhere();
    expect(b.modules.removed.getRemovedElsewhere().map((r) => [r.table, r.rowId])).toEqual([["gym_member_billing", planId]]);
    expect(b.modules.failures.getFailures()).toEqual([]);
    await a.service.sync();
    expect(await a.rows("SELECT id FROM gym_member_billing WHERE id = ?", [planId])).toEqual([]);
  });
});

describe("edits of different fields of one record on two devices", () => {
  const cases: {
    name: string;
    table: string;
    seed: () => Record<string, unknown>;
    onA: string;
    onB: string;
    columns: string;
    expected: Record<string, unknown>;
  }[] = [
    {
      name: "a patient's phone on A and its notes on B",
      table: "gym_service_patients",
      seed: () => ({ full_name: "Ada Client", phone: "555-0100", notes: "Walk-in" }),
      onA: "UPDATE gym_service_patients SET phone = '555-0199', pending_sync = 1 WHERE id = ?",
      onB: "UPDATE gym_service_patients SET notes = 'Knee surgery in 2024', pending_sync = 1 WHERE id = ?",
      columns: "phone, notes",
      expected: { phone: "555-0199", notes: "Knee surgery in 2024" },
    },
    {
      name: "a dues plan paused on A and its amount changed on B",
      table: "gym_member_billing",
      seed: () => ({ profile_id: memberId, amount: 40, currency: "EUR", period: "monthly", cycle_start: "2026-03-01" }),
      onA: "UPDATE gym_member_billing SET status = 'paused', pending_sync = 1 WHERE id = ?",
      onB: "UPDATE gym_member_billing SET amount = 45, pending_sync = 1 WHERE id = ?",
      columns: "status, amount",
      expected: { status: "paused", amount: 45 },
    },
    {
      name: "a dues plan's period on A and its amount on B",
      table: "gym_member_billing",
      seed: () => ({ profile_id: memberId, amount: 70, currency: "EUR", period: "monthly", cycle_start: "2026-03-01" }),
      onA: "UPDATE gym_member_billing SET period = 'weekly', pending_sync = 1 WHERE id = ?",
      onB: "UPDATE gym_member_billing SET amount = 77, pending_sync = 1 WHERE id = ?",
      columns: "period, amount",
      expected: { period: "weekly", amount: 77 },
    },
    {
      name: "a transaction's description on A and its amount on B",
      table: "gym_finances",
      seed: () => ({ category_id: incomeCategory, amount: 20, currency: "EUR", recorded_by: a.userId, transaction_date: "2026-03-02" }),
      onA: "UPDATE gym_finances SET description = 'Day pass, cash', pending_sync = 1 WHERE id = ?",
      onB: "UPDATE gym_finances SET amount = 25, pending_sync = 1 WHERE id = ?",
      columns: "description, amount",
      expected: { description: "Day pass, cash", amount: 25 },
    },
  ];
  let incomeCategory: string;

  beforeAll(async () => {
    const rows = (await must(server.from("finance_categories").select("id").eq("gym_id", gymId).eq("type", "income").limit(1))) as { id: string }[];
    incomeCategory = rows[0].id;
  });

  it.each(cases)("keeps both for $name, the later one made offline", async ({ table, seed, onA, onB, columns, expected }) => {
    const id = await seeded(table, seed());
    b.network.up = false;
    await b.sql(onB, [id]);
    await a.sql(onA, [id]);
    await a.service.sync();
    b.network.up = true;
    await syncBoth();

    expect(await onServer(table, columns, id)).toEqual([expected]);
    const inStep = [{ ...expected, pending_sync: 0 }];
    expect(await onBothMirrors(table, columns, id)).toEqual([inStep, inStep]);
  });

  it("keeps a class cancelled on A while B moves its series to a new time", async () => {
    const templateId = await seeded("gym_class_templates", { name: "Spin", day_of_week: 2, start_time: "07:30", duration_min: 45, class_type: "group" });
    const classId = await seeded("gym_class_instances", {
      template_id: templateId,
      name: "Spin",
      date: "2030-03-05",
      start_time: "07:30",
      duration_min: 45,
      status: "scheduled",
    });
    b.network.up = false;
    // The series edit as the class store writes it: the series, then each of its future classes.
    await b.sql("UPDATE gym_class_templates SET start_time = '08:00', pending_sync = 1 WHERE id = ?", [templateId]);
    await b.sql("UPDATE gym_class_instances SET start_time = '08:00', pending_sync = 1 WHERE id = ?", [classId]);
    await a.sql("UPDATE gym_class_instances SET status = 'cancelled', pending_sync = 1 WHERE id = ?", [classId]);
    await a.service.sync();
    b.network.up = true;
    await syncBoth();

    expect(await onServer("gym_class_instances", "status, start_time", classId)).toEqual([{ status: "cancelled", start_time: "08:00" }]);
    const inStep = [{ status: "cancelled", start_time: "08:00", pending_sync: 0 }];
    expect(await onBothMirrors("gym_class_instances", "status, start_time", classId)).toEqual([inStep, inStep]);
  });

  it("lets the later device win when both changed the same field", async () => {
    const id = await seeded("gym_service_patients", { full_name: "Bo Client", phone: "555-0200" });
    b.network.up = false;
    await b.sql("UPDATE gym_service_patients SET phone = '555-0202', pending_sync = 1 WHERE id = ?", [id]);
    await a.sql("UPDATE gym_service_patients SET phone = '555-0201', pending_sync = 1 WHERE id = ?", [id]);
    await a.service.sync();
    b.network.up = true;
    await syncBoth();

    expect(await onServer("gym_service_patients", "phone", id)).toEqual([{ phone: "555-0202" }]);
    const inStep = [{ phone: "555-0202", pending_sync: 0 }];
    expect(await onBothMirrors("gym_service_patients", "phone", id)).toEqual([inStep, inStep]);
  });
});

describe("a device killed after its change reached the server", () => {
  it("sends the same change again on restart, which leaves the other device's edit standing", async () => {
    const id = await seeded("gym_service_patients", { full_name: "Cy Client", phone: "555-0300", notes: "First visit" });
    await b.sql("UPDATE gym_service_patients SET notes = 'Prefers mornings', pending_sync = 1 WHERE id = ?", [id]);
    await a.sql("UPDATE gym_service_patients SET phone = '555-0301', pending_sync = 1 WHERE id = ?", [id]);
    const held = a.network.holdAnswer((url) => url.includes(`/rest/v1/gym_service_patients?id=eq.${id}`));
    const push = a.service.sync().catch(() => undefined);
    await held.reached;
    a.kill();
    void push;
    expect(await onServer("gym_service_patients", "phone", id)).toEqual([{ phone: "555-0301" }]);
    await b.service.sync();

    a = await devices.restart("a");
    expect(await a.rows("SELECT phone, pending_sync FROM gym_service_patients WHERE id = ?", [id])).toEqual([{ phone: "555-0301", pending_sync: 1 }]);
    await syncBoth();

    expect(await onServer("gym_service_patients", "phone, notes", id)).toEqual([{ phone: "555-0301", notes: "Prefers mornings" }]);
    const inStep = [{ phone: "555-0301", notes: "Prefers mornings", pending_sync: 0 }];
    expect(await onBothMirrors("gym_service_patients", "phone, notes", id)).toEqual([inStep, inStep]);
    expect(await a.rows("SELECT row_id FROM sync_push_bases")).toEqual([]);
  });
});

describe("a row made on a device killed before the server's answer reached it", () => {
  it("is not sent whole again on restart, so the other device's later edit stands", async () => {
    const rows = (await must(server.from("finance_categories").select("id").eq("gym_id", gymId).eq("type", "income").limit(1))) as { id: string }[];
    const id = crypto.randomUUID();
    // As the finance store records an entry: a new row, pending.
    await a.sql(
      "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, description, recorded_by, transaction_date, source, created_at, pending_sync) " +
        "VALUES (?, ?, ?, 30, 'EUR', 'Day pass', ?, '2026-03-04', 'manual', 0, 1)",
      [id, gymId, rows[0].id, a.userId],
    );
    const held = a.network.holdAnswer((url) => url.includes("/rest/v1/gym_finances"));
    const push = a.service.sync().catch(() => undefined);
    await held.reached;
    a.kill();
    void push;
    expect(await onServer("gym_finances", "description", id)).toEqual([{ description: "Day pass" }]);
    await b.service.sync();
    await b.sql("UPDATE gym_finances SET description = 'Day pass, paid by card', pending_sync = 1 WHERE id = ?", [id]);
    await b.service.sync();

    a = await devices.restart("a");
    await syncBoth();

    expect(await onServer("gym_finances", "description, amount", id)).toEqual([{ description: "Day pass, paid by card", amount: 30 }]);
    const inStep = [{ description: "Day pass, paid by card", amount: 30, pending_sync: 0 }];
    expect(await onBothMirrors("gym_finances", "description, amount", id)).toEqual([inStep, inStep]);
  });
});
