import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { ScriptedBackend, gate, isRpc, postgrestError, scriptedClient, signIn } from "../../../test/scriptedBackend";
import { resetDomainStore } from "../../session/resetDomainStores";
import { getDatabase, gymMemberBilling, gymMemberships, gyms, initializeDatabase, localDb, profiles } from "../../lib/db";
import type { InvokeTransport } from "../../native/invoke";
import { localDateKey } from "../../lib/format";
import { writePulledRows } from "../../sync/pull/pulledRows";
import { memberBillingWriter } from "../../sync/pull/pullTables";
import { clientStore, createClientStore, type DuesPlanInput } from "./memberStore";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "11111111-1111-4111-8111-111111111111";
const OTHER_GYM = "22222222-2222-4222-8222-222222222222";
const STAFF = "33333333-3333-4333-8333-333333333333";
const ANN = "aaaaaaaa-0000-4000-8000-000000000001";
const BOB = "aaaaaaaa-0000-4000-8000-000000000002";
const CLEO = "aaaaaaaa-0000-4000-8000-000000000003";
const CATEGORY = "cccccccc-0000-4000-8000-000000000001";

// 15:00 UTC is 12:00 in Buenos Aires: the same calendar day, 2026-03-10.
const T0 = Date.parse("2026-03-10T15:00:00Z");
let clock = T0;

type Row = Record<string, unknown>;

async function rows(query: string, values: unknown[] = []): Promise<Row[]> {
  return (await getDatabase()).select(query, values);
}

beforeEach(async () => {
  fixture.route((driver) => driver);
  clock = T0;
  vi.restoreAllMocks();
  vi.spyOn(console, "error").mockImplementation(() => {});
  const db = await getDatabase();
  for (const table of ["gym_invite_codes", "gym_memberships", "profiles", "gyms", "gym_member_billing", "gym_finances", "sync_rpc_queue", "sync_dead_letters"]) {
    await db.execute(`DELETE FROM ${table}`);
  }
  await localDb.insert(gyms).values({ id: GYM, name: "North", currency: "EUR", timezone: "America/Argentina/Buenos_Aires" });
});

function setup() {
  const backend = new ScriptedBackend();
  const sync = {
    syncAfterWrite: vi.fn(async () => {}),
    refreshRpcQueueStatus: vi.fn(async () => {}),
  };
  const scheduled: (() => void)[] = [];
  const client = scriptedClient(backend);
  const store = createClientStore({
    backend: client,
    sync,
    now: () => clock,
    scheduleAfterUndoWindow: (callback) => scheduled.push(callback),
  });
  return { backend, client, sync, store, scheduled, state: () => store.getState() };
}

async function member(
  profileId: string,
  joinedAt: string,
  options: { gymId?: string; status?: string; role?: string; expiresAt?: string; deleted?: boolean; withProfile?: boolean; fullName?: string } = {},
) {
  await localDb.insert(gymMemberships).values({
    id: `m-${profileId}-${options.gymId ?? GYM}-${options.role ?? "client"}`,
    gymId: options.gymId ?? GYM,
    profileId,
    role: options.role ?? "client",
    status: options.status ?? "active",
    joinedAt: new Date(joinedAt),
    expiresAt: options.expiresAt ? new Date(options.expiresAt) : null,
    deletedAt: options.deleted ? new Date(T0) : null,
  });
  if (options.withProfile === false) return;
  await localDb
    .insert(profiles)
    .values({ id: profileId, email: `${profileId.slice(-1)}@members.test`, fullName: options.fullName ?? null, createdAt: new Date("2025-01-01T00:00:00Z") })
    .onConflictDoNothing();
}

async function plan(profileId: string, values: Partial<typeof gymMemberBilling.$inferInsert> = {}): Promise<string> {
  const id = values.id ?? `plan-${profileId}`;
  await localDb.insert(gymMemberBilling).values({
    id,
    gymId: GYM,
    profileId,
    amount: 30,
    currency: "EUR",
    period: "monthly",
    cycleStart: "2026-01-10",
    createdAt: new Date("2026-01-01T00:00:00Z"),
    updatedAt: new Date("2026-01-01T00:00:00Z"),
    ...values,
  });
  return id;
}

const billing = (profileId: string) =>
  rows("SELECT id, amount, currency, period, cycle_start, paid_through, status, pending_sync, deleted_at FROM gym_member_billing WHERE profile_id = ? ORDER BY created_at", [profileId]);
const finances = () => rows("SELECT * FROM gym_finances ORDER BY transaction_date");
const queue = async () => (await rows("SELECT fn, args, status FROM sync_rpc_queue ORDER BY rowid")).map((r) => ({ ...r, args: JSON.parse(String(r.args)) }));

/** Fails every statement that `matches`, as a database refusing it would. */
function failing(matches: (query: string) => boolean) {
  fixture.route(
    (driver): InvokeTransport => ({
      async invoke(command, args) {
        if (matches(String(args.query ?? ""))) throw new Error("disk I/O error");
        return driver.invoke(command, args);
      },
    }),
  );
}

const MONTHLY: DuesPlanInput = { amount: 45, currency: "EUR", period: "monthly", cycleStart: "2026-03-10" };

describe("loadClients", () => {
  it("lists the gym's members newest first with their status on the gym's day, hiding those without a local profile", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await member(ANN, "2026-01-05T10:00:00Z", { fullName: "Ann" });
    await member(BOB, "2026-02-05T10:00:00Z");
    await member(CLEO, "2026-03-01T10:00:00Z", { withProfile: false });
    await member(STAFF, "2026-03-02T10:00:00Z", { role: "admin" });
    await member("aaaaaaaa-0000-4000-8000-000000000004", "2026-03-03T10:00:00Z", { deleted: true });
    await member("aaaaaaaa-0000-4000-8000-000000000005", "2026-03-04T10:00:00Z", { gymId: OTHER_GYM });
    // Due on the 11th; at 02:00 UTC on the 11th it is still the 10th in Buenos Aires.
    await plan(ANN, { paidThrough: "2026-03-11" });
    clock = Date.parse("2026-03-11T02:00:00Z");
    const { store, state } = setup();
    await store.getState().loadClients(GYM);

    expect(state()).toMatchObject({ loading: false, error: null });
    expect(state().clients.map((c) => [c.profile.id, c.paymentStatus])).toEqual([
      [BOB, "noPlan"],
      [ANN, "upToDate"],
    ]);
    expect(state().clients[1]).toMatchObject({
      membership: { id: `m-${ANN}-${GYM}-client`, gymId: GYM, status: "active", joinedAt: "2026-01-05T10:00:00.000Z" },
      profile: { fullName: "Ann", role: "client", createdAt: "2025-01-01T00:00:00.000Z", updatedAt: "2025-01-01T00:00:00.000Z" },
      billing: { id: `plan-${ANN}`, amount: 30, period: "monthly", cycleStart: "2026-01-10", paidThrough: "2026-03-11", status: "active" },
    });
    expect(warn).toHaveBeenCalledWith("[clientStore]", 1, "membership(s) of gym", GYM, "hidden — profile not available locally:", [CLEO]);
  });

  it("gives each member one plan even when the mirror holds two, the same one the dues actions use", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { id: "plan-old", paidThrough: "2026-04-10", createdAt: new Date("2026-01-01T00:00:00Z") });
    await plan(ANN, { id: "plan-new", status: "paused", createdAt: new Date("2026-02-01T00:00:00Z") });
    const { store, state } = setup();
    await store.getState().loadClients(GYM);
    expect(state().clients.map((c) => [c.billing?.id, c.paymentStatus])).toEqual([["plan-old", "upToDate"]]);
    await store.getState().setDuesPaused(GYM, ANN, true);
    expect((await billing(ANN)).map((r) => [r.id, r.status])).toEqual([
      ["plan-old", "paused"],
      ["plan-new", "paused"],
    ]);
  });

  it.each([
    ["the gym is not in the mirror", false],
    ["the gym's row cannot be read", true],
  ])("uses the device's day when %s", async (_case, readFails) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    // 02:00 UTC: still the 10th in Buenos Aires, the device's own day may differ.
    clock = Date.parse("2026-03-11T02:00:00Z");
    const gymId = readFails ? GYM : OTHER_GYM;
    await member(ANN, "2026-01-05T10:00:00Z", { gymId });
    await plan(ANN, { gymId, paidThrough: localDateKey(clock) });
    if (readFails) failing((query) => query.includes('from "gyms"'));
    const { store, state } = setup();
    await store.getState().loadClients(gymId);
    expect(state().clients.map((c) => c.paymentStatus)).toEqual(["dueToday"]);
    if (readFails) {
      expect(warn).toHaveBeenCalledWith("[clientStore] gym timezone unavailable, using the device day:", expect.anything());
    } else {
      expect(warn).not.toHaveBeenCalled();
    }
  });

  it("sets the translated error and passes the failure on", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    const { store, state } = setup();
    await store.getState().loadClients(GYM);
    failing((query) => query.includes('from "gym_memberships"'));
    await expect(store.getState().loadClients(GYM)).rejects.toThrow(/Failed query: select/);
    expect(state()).toMatchObject({ loading: false, error: "Something went wrong. Please try again." });
    // What was listed before stays listed.
    expect(state().clients).toHaveLength(1);
  });

  it("keeps a load that began before a reset out of the new session", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    const { store, state } = setup();
    const held = gate<void>();
    fixture.route(
      (driver): InvokeTransport => ({
        async invoke(command, args) {
          if (String(args.query ?? "").includes('from "profiles"')) await held.promise;
          return driver.invoke(command, args);
        },
      }),
    );
    const load = store.getState().loadClients(GYM);
    await vi.waitFor(() => expect(state().loading).toBe(true));
    store.reset();
    held.open();
    await load;
    expect(state()).toMatchObject({ clients: [], loading: false, error: null });
  });

  it("shows the gym switched to, even when the previous gym's load finishes last", async () => {
    await localDb.insert(gyms).values({ id: OTHER_GYM, name: "South", currency: "EUR", timezone: "UTC" });
    await member(ANN, "2026-01-05T10:00:00Z");
    await member(BOB, "2026-01-06T10:00:00Z", { gymId: OTHER_GYM });
    const { store, state } = setup();
    const held = gate<void>();
    fixture.route(
      (driver): InvokeTransport => ({
        async invoke(command, args) {
          const values = JSON.stringify(args.values ?? []);
          if (String(args.query ?? "").includes('from "profiles"') && values.includes(ANN)) await held.promise;
          return driver.invoke(command, args);
        },
      }),
    );
    const first = store.getState().loadClients(GYM);
    await vi.waitFor(() => expect(state().loading).toBe(true));
    await store.getState().loadClients(OTHER_GYM);
    expect(state().clients.map((row) => row.profile.id)).toEqual([BOB]);
    held.open();
    await first;
    expect(state()).toMatchObject({ loading: false, error: null });
    expect(state().clients.map((row) => row.profile.id)).toEqual([BOB]);
  });
});

describe("filter and reset", () => {
  it("merges filter fields and is put back by the session's store reset", async () => {
    clientStore.getState().setFilter({ status: "overdue" });
    clientStore.getState().setFilter({ search: "ann" });
    expect(clientStore.getState().filter).toEqual({ search: "ann", status: "overdue" });
    resetDomainStore("clientStore");
    expect(clientStore.getState()).toMatchObject({ clients: [], loading: false, error: null, filter: { search: "", status: "all" } });
  });
});

describe("saveDuesPlan", () => {
  it("creates a plan starting today with its first payment: one queued call, one finance row, the member up to date", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    const { store, sync, state } = setup();
    const result = await store.getState().saveDuesPlan(GYM, ANN, MONTHLY, { categoryId: CATEGORY, recordedBy: STAFF });

    expect(result).toBe("queued");
    const [saved] = await billing(ANN);
    expect(saved).toMatchObject({ amount: 45, cycle_start: "2026-03-10", paid_through: "2026-04-10", status: "active", pending_sync: 1 });
    const calls = await queue();
    expect(calls).toEqual([
      {
        fn: "create_dues_plan_with_first_payment",
        status: "pending",
        args: {
          p_billing_id: saved.id,
          p_gym_id: GYM,
          p_profile_id: ANN,
          p_amount: 45,
          p_currency: "EUR",
          p_period: "monthly",
          p_cycle_start: "2026-03-10",
          p_category_id: CATEGORY,
          p_idempotency_key: expect.any(String),
        },
      },
    ]);
    expect(await finances()).toMatchObject([
      {
        id: calls[0].args.p_idempotency_key,
        gym_id: GYM,
        category_id: CATEGORY,
        amount: 45,
        currency: "EUR",
        description: null,
        client_id: ANN,
        recorded_by: STAFF,
        transaction_date: "2026-03-10",
        source: "dues",
        pending_sync: 0,
      },
    ]);
    expect(state().clients[0].paymentStatus).toBe("upToDate");
    expect(sync.refreshRpcQueueStatus).toHaveBeenCalled();
    expect(sync.syncAfterWrite).toHaveBeenCalled();
  });

  it("creates a plan without a first payment when none is given", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    const { store, state } = setup();
    expect(await store.getState().saveDuesPlan(GYM, ANN, MONTHLY)).toBe("none");
    expect(await billing(ANN)).toMatchObject([{ paid_through: null, pending_sync: 1 }]);
    expect(await queue()).toEqual([]);
    expect(state().clients[0].paymentStatus).toBe("dueToday");
  });

  it("edits a live plan in place, keeping its status and paid-through date, and never queues a first payment", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { status: "paused", paidThrough: "2026-03-10" });
    const { store } = setup();
    const result = await store.getState().saveDuesPlan(GYM, ANN, { ...MONTHLY, amount: 50, period: "quarterly", currency: "USD" }, {
      categoryId: CATEGORY,
      recordedBy: STAFF,
    });
    expect(result).toBe("none");
    expect(await billing(ANN)).toEqual([
      { id: `plan-${ANN}`, amount: 50, currency: "USD", period: "quarterly", cycle_start: "2026-03-10", paid_through: "2026-03-10", status: "paused", pending_sync: 1, deleted_at: null },
    ]);
    expect(await queue()).toEqual([]);
    expect(await finances()).toEqual([]);
  });

  it.each([
    ["2026-03-15", "refused", "dues_cycle_start_after_paid_through"],
    ["2026-03-01", "accepted", null],
    ["2026-02-01", "accepted", null],
  ])("with paid-through 2026-03-01, a cycle start of %s is %s", async (cycleStart, _outcome, refusal) => {
    await plan(ANN, { paidThrough: "2026-03-01" });
    const { store } = setup();
    const save = store.getState().saveDuesPlan(GYM, ANN, { ...MONTHLY, cycleStart });
    if (refusal) {
      await expect(save).rejects.toMatchObject({ name: "DuesRefusalError", message: refusal });
      expect(await billing(ANN)).toMatchObject([{ cycle_start: "2026-01-10", pending_sync: 0 }]);
    } else {
      await save;
      expect(await billing(ANN)).toMatchObject([{ cycle_start: cycleStart, pending_sync: 1 }]);
    }
  });

  it("revives a plan removed 3 seconds ago instead of creating a second one, and refuses 10 seconds after", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { status: "paused", paidThrough: "2026-04-10" });
    const { store } = setup();
    await store.getState().removeDuesPlan(GYM, ANN);

    clock = T0 + 3000;
    expect(await store.getState().saveDuesPlan(GYM, ANN, { ...MONTHLY, amount: 60 })).toBe("none");
    expect(await billing(ANN)).toEqual([
      { id: `plan-${ANN}`, amount: 60, currency: "EUR", period: "monthly", cycle_start: "2026-03-10", paid_through: "2026-04-10", status: "active", pending_sync: 1, deleted_at: null },
    ]);

    clock = T0 + 4000;
    await store.getState().removeDuesPlan(GYM, ANN);
    clock = T0 + 14_000;
    await expect(store.getState().saveDuesPlan(GYM, ANN, MONTHLY)).rejects.toMatchObject({ message: "dues_plan_removal_syncing" });
    expect(await billing(ANN)).toHaveLength(1);
  });

  it("queues the first payment of a revived plan from its previous paid-through date", async () => {
    await plan(ANN, { paidThrough: "2026-04-10" });
    const { store } = setup();
    await store.getState().removeDuesPlan(GYM, ANN);
    clock = T0 + 2000;
    expect(await store.getState().saveDuesPlan(GYM, ANN, MONTHLY, { categoryId: CATEGORY, recordedBy: STAFF })).toBe("queued");
    expect(await billing(ANN)).toMatchObject([{ id: `plan-${ANN}`, paid_through: "2026-05-10", deleted_at: null }]);
    expect((await queue()).map((c) => c.args.p_billing_id)).toEqual([`plan-${ANN}`]);
  });

  // The first payment is queued with its finance row and paid-through date, or not at all.
  it.each([
    ["the call cannot be queued", (query: string) => query.startsWith("INSERT INTO sync_rpc_queue")],
    ["the finance row cannot be written", (query: string) => query.startsWith('insert into "gym_finances"')],
    ["the paid-through date cannot be written", (query: string) => query.startsWith('update "gym_member_billing" set "paid_through"')],
  ])("keeps the plan, records no first payment and answers failed when %s", async (_case, matches) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await member(ANN, "2026-01-05T10:00:00Z");
    const { store, sync } = setup();
    failing(matches);
    expect(await store.getState().saveDuesPlan(GYM, ANN, MONTHLY, { categoryId: CATEGORY, recordedBy: STAFF })).toBe("failed");
    expect(await billing(ANN)).toMatchObject([{ paid_through: null, pending_sync: 1 }]);
    expect(await finances()).toEqual([]);
    expect(await queue()).toEqual([]);
    expect(sync.refreshRpcQueueStatus).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith("[clientStore] first dues payment was not recorded (plan is saved):", expect.any(Error));
  });

  it.each<[string, Partial<DuesPlanInput>]>([
    ["amount", { amount: 0 }],
    ["amount", { amount: Number.NaN }],
    ["amount", { amount: 1_000_000_001 }],
    ["currency", { currency: "" }],
    ["currency", { currency: "EU" }],
    ["currency", { currency: "eur" }],
    ["period", { period: "daily" as DuesPlanInput["period"] }],
    ["cycleStart", { cycleStart: "" }],
    ["cycleStart", { cycleStart: "2026-02-30" }],
  ])("refuses a bad %s (%j) before writing anything", async (field, patch) => {
    const { store } = setup();
    await expect(store.getState().saveDuesPlan(GYM, ANN, { ...MONTHLY, ...patch })).rejects.toMatchObject({ name: "InvalidDuesInputError", field });
    expect(await billing(ANN)).toEqual([]);
  });
});

describe("updateDuesPlan", () => {
  async function planPaidThrough(paidThrough: string | null, deleted = false): Promise<string> {
    await localDb.insert(gymMemberBilling).values({
      id: "plan-1", gymId: GYM, profileId: ANN, amount: 45, currency: "EUR", period: "monthly", cycleStart: "2026-03-10",
      paidThrough, status: "active", createdAt: new Date(0), updatedAt: new Date(0), pendingSync: false, deletedAt: deleted ? new Date(T0) : null,
    });
    return "plan-1";
  }

  it.each<[string, Partial<DuesPlanInput>, string | null, boolean, string | RegExp]>([
    ["a cycle start past the paid period", { cycleStart: "2026-05-01" }, "2026-04-09", false, "dues_cycle_start_after_paid_through"],
    ["an amount of a plan removed meanwhile", { amount: 50 }, null, true, "dues_plan_missing"],
    ["an unlisted currency", { currency: "XX" }, null, false, /currency/],
  ])("refuses %s and writes nothing", async (_name, changes, paidThrough, deleted, reason) => {
    const { store } = setup();
    const id = await planPaidThrough(paidThrough, deleted);
    await expect(store.getState().updateDuesPlan(GYM, id, changes)).rejects.toThrow(reason);
    expect(await rows("SELECT amount, cycle_start, pending_sync FROM gym_member_billing WHERE id = ?", [id])).toEqual([
      { amount: 45, cycle_start: "2026-03-10", pending_sync: 0 },
    ]);
  });

  it("sets only the changed field, checked against the row it leaves", async () => {
    const { store } = setup();
    const id = await planPaidThrough("2026-04-09");
    await store.getState().updateDuesPlan(GYM, id, { period: "weekly" });
    expect(await rows("SELECT amount, currency, period, cycle_start, paid_through, pending_sync FROM gym_member_billing WHERE id = ?", [id])).toEqual([
      { amount: 45, currency: "EUR", period: "weekly", cycle_start: "2026-03-10", paid_through: "2026-04-09", pending_sync: 1 },
    ]);
  });
});

describe("registerDuesPayment", () => {
  const PAYMENT = { categoryId: CATEGORY, amount: 28, transactionDate: "2026-03-09" };

  it("queues one call, writes the optimistic payment and settles the oldest unpaid period", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { currency: "ARS", pendingSync: false });
    const { store, sync, state } = setup();
    await store.getState().registerDuesPayment(GYM, STAFF, ANN, PAYMENT);

    const calls = await queue();
    expect(calls).toEqual([
      {
        fn: "register_dues_payment",
        status: "pending",
        args: { p_billing_id: `plan-${ANN}`, p_amount: 28, p_category_id: CATEGORY, p_paid_on: "2026-03-09", p_idempotency_key: expect.any(String) },
      },
    ]);
    expect(await finances()).toMatchObject([
      { id: calls[0].args.p_idempotency_key, amount: 28, currency: "ARS", client_id: ANN, recorded_by: STAFF, transaction_date: "2026-03-09", source: "dues", pending_sync: 0 },
    ]);
    // Nothing paid on a cycle from 2026-01-10: one payment settles January's period only.
    expect(await billing(ANN)).toMatchObject([{ paid_through: "2026-02-10", pending_sync: 0 }]);
    expect(state().clients[0].paymentStatus).toBe("overdue");
    expect(sync.refreshRpcQueueStatus).toHaveBeenCalled();
    expect(sync.syncAfterWrite).toHaveBeenCalled();
  });

  it.each([
    ["a paused plan", "paused", "dues_plan_paused"],
    ["no plan", null, "dues_plan_missing"],
  ])("refuses a payment on %s and queues nothing", async (_case, status, refusal) => {
    if (status) await plan(ANN, { status });
    const { store } = setup();
    await expect(store.getState().registerDuesPayment(GYM, STAFF, ANN, PAYMENT)).rejects.toMatchObject({ name: "DuesRefusalError", message: refusal });
    expect(await queue()).toEqual([]);
    expect(await finances()).toEqual([]);
  });

  it.each([
    ["the call cannot be queued", (query: string) => query.startsWith("INSERT INTO sync_rpc_queue")],
    ["the finance row cannot be written", (query: string) => query.startsWith('insert into "gym_finances"')],
    ["the paid-through date cannot be written", (query: string) => query.startsWith('update "gym_member_billing" set "paid_through"')],
  ])("fails, queues nothing and leaves the member unchanged when %s", async (_case, matches) => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { paidThrough: "2026-02-10" });
    const { store, sync } = setup();
    failing(matches);
    await expect(store.getState().registerDuesPayment(GYM, STAFF, ANN, PAYMENT)).rejects.toThrow();
    expect(await queue()).toEqual([]);
    expect(await finances()).toEqual([]);
    expect(await billing(ANN)).toMatchObject([{ paid_through: "2026-02-10" }]);
    expect(sync.refreshRpcQueueStatus).not.toHaveBeenCalled();
  });

  it("keeps the advanced paid-through date from a pull that writes the plans while the payment is being queued", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN, { pendingSync: false });
    const { store } = setup();
    // The pull checked the queue before the call was in it; its page of plans lands right after the optimistic date.
    const serverPlan = { id: `plan-${ANN}`, gym_id: GYM, profile_id: ANN, amount: 30, currency: "EUR", period: "monthly", cycle_start: "2026-01-10", paid_through: null, status: "active", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" };
    fixture.route(
      (driver): InvokeTransport => ({
        async invoke(command, args) {
          const answer = await driver.invoke(command, args);
          if (String(args.query ?? "").startsWith('update "gym_member_billing" set "paid_through"')) {
            fixture.route((plain) => plain);
            await writePulledRows(memberBillingWriter, [serverPlan], { isCurrent: () => true, nowSeconds: 1_767_225_600 });
          }
          return answer;
        },
      }),
    );
    await store.getState().registerDuesPayment(GYM, STAFF, ANN, PAYMENT);
    expect(await billing(ANN)).toMatchObject([{ paid_through: "2026-02-10" }]);
  });

  it("reports a queued payment as done even when the list cannot be re-read, so it is not registered twice", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN);
    const { store, state } = setup();
    failing((query) => query.includes('from "gym_memberships"'));
    await expect(store.getState().registerDuesPayment(GYM, STAFF, ANN, PAYMENT)).resolves.toBeUndefined();
    expect(await queue()).toHaveLength(1);
    expect(state().error).toBe("Something went wrong. Please try again.");
  });

  it("refuses a payment without a category or date before queueing", async () => {
    await plan(ANN);
    const { store } = setup();
    await expect(store.getState().registerDuesPayment(GYM, STAFF, ANN, { ...PAYMENT, categoryId: "" })).rejects.toMatchObject({ field: "categoryId" });
    await expect(store.getState().registerDuesPayment(GYM, STAFF, ANN, { ...PAYMENT, transactionDate: "" })).rejects.toMatchObject({ field: "transactionDate" });
    expect(await queue()).toEqual([]);
  });
});

describe("pausing and removing", () => {
  it("pauses and resumes a plan as a pending edit", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN);
    await (await getDatabase()).execute("INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('gym_member_billing', ?, 4)", [`plan-${ANN}`]);
    const { store, state, sync } = setup();
    await store.getState().setDuesPaused(GYM, ANN, true);
    expect(await billing(ANN)).toMatchObject([{ status: "paused", pending_sync: 1 }]);
    expect(state().clients[0].paymentStatus).toBe("paused");
    // A fresh edit starts its push attempts again.
    expect(await rows("SELECT * FROM sync_dead_letters")).toEqual([]);
    await store.getState().setDuesPaused(GYM, ANN, false);
    expect(state().clients[0].paymentStatus).toBe("overdue");
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(2);
    await expect(store.getState().setDuesPaused(GYM, BOB, true)).rejects.toMatchObject({ message: "dues_plan_missing" });
  });

  it("removes a plan as a tombstone and syncs only after the undo window", async () => {
    await member(ANN, "2026-01-05T10:00:00Z");
    await plan(ANN);
    const { store, state, sync, scheduled } = setup();
    await store.getState().removeDuesPlan(GYM, ANN);
    expect(await billing(ANN)).toMatchObject([{ pending_sync: 1, deleted_at: T0 / 1000 }]);
    expect(state().clients[0]).toMatchObject({ billing: null, paymentStatus: "noPlan" });
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
    expect(scheduled).toHaveLength(1);
    scheduled[0]();
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it("does nothing when removing a plan that does not exist", async () => {
    const { store, scheduled, sync } = setup();
    await store.getState().removeDuesPlan(GYM, ANN);
    expect(await billing(ANN)).toEqual([]);
    expect(scheduled).toEqual([]);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });
});

describe("join requests", () => {
  it.each([
    ["approveClient", "approve_gym_member"],
    ["rejectClient", "reject_gym_member"],
  ] as const)("%s calls %s directly, then syncs and re-reads the list", async (action, fn) => {
    await member(ANN, "2026-01-05T10:00:00Z", { status: "pending" });
    const { store, backend, sync, state } = setup();
    await store.getState()[action](GYM, `m-${ANN}-${GYM}-client`);
    expect(backend.rpcCalls().map((r) => [r.path, r.body])).toEqual([[`/rest/v1/rpc/${fn}`, { p_membership_id: `m-${ANN}-${GYM}-client` }]]);
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
    expect(state().clients.map((c) => c.paymentStatus)).toEqual(["pending"]);
    expect(await queue()).toEqual([]);
  });

  it.each([
    ["P0002", "membership_not_pending"],
    ["42501", "membership_not_allowed"],
  ])("turns a refusal with code %s into %s and re-reads nothing", async (code, message) => {
    const { store, backend, sync } = setup();
    backend.on(isRpc("approve_gym_member"), () => postgrestError(code, "refused", 400));
    await expect(store.getState().approveClient(GYM, "m-1")).rejects.toMatchObject({ name: "JoinRequestRefusalError", message });
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });

  it("passes any other refusal on as it is", async () => {
    const { store, backend } = setup();
    backend.on(isRpc("reject_gym_member"), () => postgrestError("XX000", "internal", 500));
    await expect(store.getState().rejectClient(GYM, "m-1")).rejects.toMatchObject({ code: "XX000", message: "internal" });
  });

  it("passes a failed follow-up sync on to the caller", async () => {
    await member(ANN, "2026-01-05T10:00:00Z", { status: "pending" });
    const { store, sync } = setup();
    sync.syncAfterWrite.mockRejectedValueOnce(new Error("offline"));
    await expect(store.getState().approveClient(GYM, `m-${ANN}-${GYM}-client`)).rejects.toThrow("offline");
  });
});

describe("generateInviteCode", () => {
  const inviteRows = () => rows("SELECT * FROM gym_invite_codes");

  it("stores a pending code made by the user the backend confirms", async () => {
    const { store, backend, client, sync } = setup();
    await signIn(client, backend);
    const checksBefore = backend.userChecks().length;
    const expiresAt = new Date("2026-03-17T15:00:00.400Z");
    const code = await store.getState().generateInviteCode(GYM, { expiresAt, maxUses: null });

    expect(code).toEqual({
      id: expect.any(String),
      gymId: GYM,
      code: expect.stringMatching(/^[A-HJ-NP-Z2-9]{6}$/),
      createdBy: "user-1",
      expiresAt: "2026-03-17T15:00:00.000Z",
      maxUses: null,
      currentUses: 0,
      createdAt: "2026-03-10T15:00:00.000Z",
    });
    expect(await inviteRows()).toMatchObject([
      { id: code.id, gym_id: GYM, code: code.code, created_by: "user-1", expires_at: Date.parse("2026-03-17T15:00:00Z") / 1000, max_uses: null, current_uses: 0, pending_sync: 1 },
    ]);
    expect(backend.userChecks()).toHaveLength(checksBefore + 1);
    expect(sync.syncAfterWrite).toHaveBeenCalled();
  });

  it("writes nothing when the backend cannot confirm the user", async () => {
    const { store, backend, client } = setup();
    await signIn(client, backend);
    backend.user = null;
    await expect(store.getState().generateInviteCode(GYM, { expiresAt: T0 + 86_400_000, maxUses: 1 })).rejects.toBeTruthy();
    expect(await inviteRows()).toEqual([]);
  });
});
