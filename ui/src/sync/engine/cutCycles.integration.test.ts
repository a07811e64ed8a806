// A gym too big for one cycle's time, through the local backend: a cut cycle is never taken for a complete one, the
// small tables arrive in the first cycle, and the next cycles go on with the routine trees until the mirror is whole.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signUpPerson } from "../../../test/gymPeople";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { mirrorRoutineTreeCounts, seedRoutineTrees, serverRoutineTreeCounts } from "../../../test/routineTrees";
import { startSqlDriver, type SqlDriver } from "../../../test/sqlDriver";
import { startSyncStack, type SyncStack } from "../../../test/syncStack";

const PORT = await backendPort(process.env.KORVANE_CUT_CYCLES_TEST_PORT);
const PASSWORD = "correct horse 54";
// Ten pieces of routines whose set reads each take SET_READ_DELAY_MS: several budgets' worth.
const ROUTINES = 500;
const SET_READ_DELAY_MS = 400;
const CYCLE_BUDGET_MS = 2500;

let backend: LocalBackend;
let driver: SqlDriver;
let stack: SyncStack;
let gymId: string;
let financeId: string;
let serviceId: string;

const serverTreeCounts = () => serverRoutineTreeCounts(backend, gymId);
const mirrorTreeCounts = () => mirrorRoutineTreeCounts((query) => stack.rows(query));

beforeAll(async () => {
  backend = startLocalBackend("cut-cycles-backend", PORT);
  const owner = await signUpPerson(backend, "owner", PASSWORD);
  const created = await owner.client.rpc("create_gym", { p_name: `Big ${randomUUID().slice(0, 6)}`, p_is_public: false });
  if (created.error) throw created.error;
  gymId = created.data as string;
  seedRoutineTrees(backend, gymId, owner.id, { tag: "Plan", count: ROUTINES, days: 1, exercises: 1, sets: 2 });
  financeId = backend.sql(`
    insert into gym_finances (gym_id, category_id, amount, currency, recorded_by, transaction_date, source)
    select '${gymId}', id, 60, 'EUR', '${owner.id}', current_date, 'manual'
      from finance_categories where gym_id = '${gymId}' and type = 'income' limit 1 returning id`);
  serviceId = backend.sql(`insert into gym_services (gym_id, name, duration_min) values ('${gymId}', 'Massage', 30) returning id`);
  backend.sql("analyze");
  driver = await startSqlDriver();
  stack = await startSyncStack({
    url: backend.url,
    anonKey: backend.anonKey,
    email: owner.email,
    password: PASSWORD,
    driver,
    engine: { cycleTimeoutMs: CYCLE_BUDGET_MS },
  });
}, 120_000);

afterAll(async () => {
  await driver?.stop();
  backend?.stop();
}, 60_000);

describe("a gym bigger than one cycle's time", () => {
  it("is not shown as synced after a cut cycle, has its small tables at once, and is whole after a few cycles", async () => {
    const status = stack.modules.store.createSyncStore(stack.service);
    const stale = randomUUID();
    await stack.sql(
      "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES (?, ?, ?, 'Gone', 1, 1, 1, 0)",
      [stale, stack.userId, gymId],
    );
    await backend.armFault({ path: "/rest/v1/exercise_sets", mode: "delay", count: 100_000, delay_ms: SET_READ_DELAY_MS });

    await stack.service.sync();
    const afterFirst = status.getState();
    expect(afterFirst.syncIncomplete).toBe(true);
    // Every table but the routine trees came whole in the cut cycle.
    expect(await stack.rows("SELECT id, amount FROM gym_finances WHERE id = ?", [financeId])).toEqual([{ id: financeId, amount: 60 }]);
    expect(await stack.rows("SELECT id FROM gym_services WHERE id = ?", [serviceId])).toEqual([{ id: serviceId }]);
    const partial = await mirrorTreeCounts();
    expect(partial.exercise_sets).toBeLessThan(serverTreeCounts().exercise_sets);

    let cycles = 1;
    while (status.getState().syncIncomplete && cycles < 6) {
      const before = await mirrorTreeCounts();
      await stack.service.sync();
      cycles += 1;
      // Each cut cycle goes on where the last one stopped instead of reading the same trees again.
      if (status.getState().syncIncomplete) expect((await mirrorTreeCounts()).exercise_sets).toBeGreaterThan(before.exercise_sets);
    }
    expect(status.getState().syncIncomplete).toBe(false);
    expect(cycles).toBeGreaterThan(1);
    expect(await mirrorTreeCounts()).toEqual({ ...serverTreeCounts(), routines: ROUTINES });
    expect(await stack.rows("SELECT id FROM routines WHERE id = ?", [stale])).toEqual([]);
    await backend.clearFaults();
  }, 120_000);
});
