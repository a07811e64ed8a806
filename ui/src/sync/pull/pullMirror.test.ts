// The core pull against a scripted backend: row rules, prunes, dues plans, paging, chunks and stops.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { createScriptedRest, type Row, type ScriptedRest } from "../../../test/scriptedRest";
import { ISO, ISO_SECONDS, server, uuid } from "../../../test/serverRows";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { createMirrorPull, PRUNE_ROW_CAP } from "./pullMirror";
import { CHUNK_READS_AHEAD, KEY_RANGE_BOUNDS } from "./fetchAllPages";
import { advancePullGeneration, currentPullGeneration } from "./pullGeneration";
import { profileWriter } from "./pullTables";
import { enqueueRpc } from "../queue/rpcQueue";

const fixture = useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const USER = "00000000-0000-4000-8000-00000000aaaa";
const GYM = "00000000-0000-4000-8000-000000000001";
const OTHER_GYM = "00000000-0000-4000-8000-000000000002";

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const ids = async (table: string) =>
  (await rows(`SELECT id FROM ${table} ORDER BY id`)).map((r) => r.id as string);

const logger = () => ({ log: vi.fn(), warn: vi.fn(), error: vi.fn() });

let backend: ScriptedRest;
let log: ReturnType<typeof logger>;

function staffOf(...gymIds: string[]): Row[] {
  return gymIds.map((gymId) => server.membership(gymId, USER, { role: "owner" }));
}

function pull(options: { activeGyms?: Set<string> } = {}) {
  return createMirrorPull({ client: backend.client, logger: log, activeGyms: options.activeGyms ?? new Set() });
}

const LOCAL_TABLES = [
  "profiles",
  "gyms",
  "gym_memberships",
  "gym_invite_codes",
  "professional_clients",
  "gym_class_templates",
  "gym_class_instances",
  "gym_class_bookings",
  "routines",
  "routine_days",
  "exercises",
  "exercise_sets",
  "finance_categories",
  "gym_finances",
  "gym_member_billing",
  "sync_rpc_queue",
];

beforeEach(async () => {
  fixture.route((driver) => driver);
  for (const table of LOCAL_TABLES) await sql(`DELETE FROM ${table}`);
  backend = createScriptedRest();
  log = logger();
  backend.set("profiles", [server.profile(USER, { role: "owner" })]);
  backend.set("gym_memberships", staffOf(GYM));
  backend.set("gyms", [server.gym(GYM)]);
});

async function insertLocalMembership(id: string, extra: { role?: string; pending?: 0 | 1; deletedAt?: number | null }) {
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at, synced_at, pending_sync, deleted_at) " +
      "VALUES (?, ?, 'p-local', ?, 'active', 1, 1, 1, 1, ?, ?)",
    [id, GYM, extra.role ?? "client", extra.pending ?? 0, extra.deletedAt ?? null],
  );
}

async function insertLocalTemplate(id: string, extra: { pending?: 0 | 1; deletedAt?: number | null; name?: string } = {}) {
  await sql(
    "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, class_type, created_at, updated_at, synced_at, pending_sync, deleted_at) " +
      "VALUES (?, ?, ?, 1, '08:00', 30, 'group', 1, 1, 1, ?, ?)",
    [id, GYM, extra.name ?? "Local", extra.pending ?? 0, extra.deletedAt ?? null],
  );
}

describe("writing server rows", () => {
  it("converts instants, flags and numbers and keeps the server's values", async () => {
    const finance = server.finance(GYM, { amount: "25.50", source: "legacy-import" });
    backend.set("gym_finances", [finance]);
    await pull().pullMirror(USER);

    const [gym] = await rows("SELECT * FROM gyms");
    expect(gym).toMatchObject({
      id: GYM,
      currency: "EUR",
      is_public: 0,
      timezone: "Europe/Rome",
      practitioners_can_collect_payments: 1,
      updated_at: ISO_SECONDS,
      pending_sync: 0,
    });
    const [profile] = await rows("SELECT * FROM profiles WHERE id = ?", [USER]);
    expect(profile).toMatchObject({ role: "owner", notification_prefs: '{"gym_invite":true}', created_at: ISO_SECONDS });
    const [entry] = await rows("SELECT amount, source, synced_at FROM gym_finances");
    expect(entry.amount).toBe(25.5);
    expect(entry.source).toBe("manual");
    expect(typeof entry.synced_at).toBe("number");
    expect(log.error).not.toHaveBeenCalled();
  });

  it("keeps the local time zone when the server row has none", async () => {
    await sql(
      "INSERT INTO gyms (id, name, currency, created_at, updated_at, timezone) VALUES (?, 'Old', 'USD', 1, 1, 'Asia/Tokyo')",
      [GYM],
    );
    backend.set("gyms", [server.gym(GYM, { timezone: null, name: "New" })]);
    await pull().pullMirror(USER);
    expect((await rows("SELECT name, timezone FROM gyms"))[0]).toEqual({ name: "New", timezone: "Asia/Tokyo" });
  });

  it("leaves pending and tombstoned rows as they are", async () => {
    const pendingMembership = uuid(1);
    const tombstonedMembership = uuid(1);
    await insertLocalMembership(pendingMembership, { role: "admin", pending: 1 });
    await insertLocalMembership(tombstonedMembership, { role: "admin", deletedAt: 5 });
    const tombstonedTemplate = uuid(2);
    await insertLocalTemplate(tombstonedTemplate, { deletedAt: 5 });
    backend.set("gym_memberships", [
      ...staffOf(GYM),
      server.membership(GYM, "p-local", { id: pendingMembership, role: "client" }),
      server.membership(GYM, "p-local", { id: tombstonedMembership, role: "client" }),
    ]);
    backend.set("gym_class_templates", [server.template(GYM, { id: tombstonedTemplate, name: "Server" })]);

    await pull().pullMirror(USER);

    const memberships = await rows("SELECT id, role, pending_sync, deleted_at FROM gym_memberships WHERE profile_id = 'p-local' ORDER BY id");
    expect(memberships).toEqual(
      [
        { id: pendingMembership, role: "admin", pending_sync: 1, deleted_at: null },
        { id: tombstonedMembership, role: "admin", pending_sync: 0, deleted_at: 5 },
      ].sort((a, b) => a.id.localeCompare(b.id)),
    );
    expect((await rows("SELECT name, deleted_at FROM gym_class_templates"))[0]).toEqual({ name: "Local", deleted_at: 5 });
  });

  it("never overwrites an edit that lands while the row is being written", async () => {
    const id = uuid(1);
    await insertLocalMembership(id, { role: "admin" });
    backend.set("gym_memberships", [...staffOf(GYM), server.membership(GYM, "p-local", { id, role: "client" })]);
    // The screen's edit reaches the database just before the pull's write of the same row.
    fixture.route((driver) => ({
      async invoke(command, args) {
        const query = String(args.query ?? "");
        if (query.startsWith('INSERT INTO "gym_memberships"')) {
          await driver.invoke("plugin:sql|execute", {
            db: args.db,
            query: "UPDATE gym_memberships SET role = 'practitioner', pending_sync = 1 WHERE id = ?",
            values: [id],
          });
        }
        return driver.invoke(command, args);
      },
    }));
    await pull().pullMirror(USER);
    expect((await rows("SELECT role, pending_sync FROM gym_memberships WHERE id = ?", [id]))[0]).toEqual({
      role: "practitioner",
      pending_sync: 1,
    });
  });

  it("logs a row that cannot be written and writes the rest of its table", async () => {
    const good = server.template(GYM);
    backend.set("gym_class_templates", [good, server.template(GYM, { name: null }), server.template(GYM)]);
    await pull().pullMirror(USER);
    expect((await ids("gym_class_templates")).length).toBe(2);
    expect(log.error).toHaveBeenCalledWith("[gym-sync] upsert class_template failed:", expect.anything());
  });
});

describe("pruning", () => {
  // More rows than one answer carries: every page arrives, and only then is the stale row pruned.
  it.each([
    { table: "gym_class_templates", row: () => server.template(GYM), serverCount: PRUNE_ROW_CAP - 1 },
    { table: "gym_class_templates", row: () => server.template(GYM), serverCount: 2 * PRUNE_ROW_CAP + 1 },
    { table: "finance_categories", row: () => server.category(GYM), serverCount: PRUNE_ROW_CAP + 1 },
  ])("$serverCount server rows of $table all arrive and the stale local one goes", async ({ table, row, serverCount }) => {
    const stale = "ffffffff-0000-4000-8000-000000000000";
    if (table === "gym_class_templates") await insertLocalTemplate(stale);
    else await sql("INSERT INTO finance_categories (id, gym_id, name, type, created_at, pending_sync) VALUES (?, ?, 'Old', 'income', 1, 0)", [stale, GYM]);
    backend.set(table, Array.from({ length: serverCount }, row));
    await pull().pullMirror(USER);
    const local = await ids(table);
    expect(local.length).toBe(serverCount);
    expect(local.includes(stale)).toBe(false);
  });

  it("prunes only rows without local changes, and nothing while a call is queued", async () => {
    const stale = uuid(2);
    const pendingStale = uuid(2);
    const tombstonedStale = uuid(2);
    await insertLocalTemplate(stale);
    await insertLocalTemplate(pendingStale, { pending: 1 });
    await insertLocalTemplate(tombstonedStale, { deletedAt: 9 });
    await enqueueRpc("assign_template_to_client", { p_template_id: "t" });
    await pull().pullMirror(USER);
    expect(await ids("gym_class_templates")).toEqual([stale, pendingStale, tombstonedStale].sort());

    await sql("DELETE FROM sync_rpc_queue");
    await pull().pullMirror(USER);
    expect(await ids("gym_class_templates")).toEqual([pendingStale, tombstonedStale].sort());
  });

  it("never deletes a row edited just before the prune runs", async () => {
    const stale = uuid(2);
    await insertLocalTemplate(stale);
    fixture.route((driver) => ({
      async invoke(command, args) {
        if (String(args.query ?? "").startsWith('DELETE FROM "gym_class_templates"')) {
          await driver.invoke("plugin:sql|execute", {
            db: args.db,
            query: "UPDATE gym_class_templates SET name = 'Edited', pending_sync = 1 WHERE id = ?",
            values: [stale],
          });
        }
        return driver.invoke(command, args);
      },
    }));
    await pull().pullMirror(USER);
    expect(await rows("SELECT id, name FROM gym_class_templates")).toEqual([{ id: stale, name: "Edited" }]);
  });

  it("never takes an empty membership answer to mean that everybody left", async () => {
    const other = uuid(1);
    await insertLocalMembership(other, {});
    // The user is staff of the gym through another gym's read; this gym's memberships read empty.
    backend.beforeRead("gym_memberships", (read) => {
      if (read.params.get("gym_id") === `eq.${GYM}`) backend.set("gym_memberships", []);
    });
    await pull().pullMirror(USER);
    expect(await ids("gym_memberships")).toEqual([other]);
  });

  it("prunes memberships the server no longer has", async () => {
    const gone = uuid(1);
    await insertLocalMembership(gone, {});
    await pull().pullMirror(USER);
    expect((await ids("gym_memberships")).includes(gone)).toBe(false);
  });

  it("disables every prune when the queue cannot be read", async () => {
    const stale = uuid(2);
    await insertLocalTemplate(stale);
    fixture.route((driver) => ({
      invoke(command, args) {
        if (String(args.query ?? "").includes("FROM sync_rpc_queue")) return Promise.reject(new Error("disk I/O error"));
        return driver.invoke(command, args);
      },
    }));
    await pull().pullMirror(USER);
    expect(await ids("gym_class_templates")).toEqual([stale]);
  });
});

describe("pruning after a complete read", () => {
  const instanceId = "00000000-0000-4000-8000-0000000000c1";
  // Per table: a server row of the gym, and the columns a local row needs besides its id and push state.
  const cases: { table: string; serverRow: () => Row; local: Row; tombstones: boolean }[] = [
    {
      table: "gym_finances",
      serverRow: () => server.finance(GYM),
      local: { gym_id: GYM, category_id: "cat", amount: 9, recorded_by: "staff", transaction_date: "2026-03-01", created_at: 1 },
      tombstones: true,
    },
    {
      table: "gym_member_billing",
      serverRow: () => server.billing(GYM, "m1"),
      local: { gym_id: GYM, profile_id: "m2", amount: 30, cycle_start: "2026-01-01", created_at: 1, updated_at: 1 },
      tombstones: true,
    },
    {
      table: "gym_class_instances",
      serverRow: () => server.instance(GYM, { id: instanceId }),
      local: { gym_id: GYM, name: "Old", date: "2026-03-02", start_time: "08:00", duration_min: 30, created_at: 1, updated_at: 1 },
      tombstones: true,
    },
    {
      table: "gym_invite_codes",
      serverRow: () => ({ id: uuid(9), gym_id: GYM, code: "ABC", created_by: USER, expires_at: ISO, max_uses: null, current_uses: 0, created_at: ISO }),
      local: { gym_id: GYM, code: "OLD", created_by: USER, expires_at: 1, created_at: 1 },
      tombstones: true,
    },
    {
      table: "professional_clients",
      serverRow: () => ({ id: uuid(9), professional_id: USER, client_id: "c1", gym_id: GYM, status: "active", service_type: "training", share_cross_data: true, invited_at: ISO, accepted_at: null }),
      local: { professional_id: USER, client_id: "c2", gym_id: GYM, created_at: 1, updated_at: 1 },
      tombstones: false,
    },
    {
      table: "gym_class_bookings",
      serverRow: () => ({ id: uuid(8), instance_id: instanceId, profile_id: "m1", status: "booked", booked_at: ISO, created_at: ISO, updated_at: ISO }),
      local: { instance_id: instanceId, profile_id: "m2", status: "booked", booked_at: 1, created_at: 1, updated_at: 1 },
      tombstones: false,
    },
  ];

  async function insertLocal(table: string, id: string, columns: Row, pending: 0 | 1, deletedAt: number | null, tombstones: boolean) {
    const values: Row = { ...columns, id, synced_at: 1, pending_sync: pending, ...(tombstones ? { deleted_at: deletedAt } : {}) };
    const names = Object.keys(values);
    await sql(
      `INSERT INTO ${table} (${names.join(", ")}) VALUES (${names.map(() => "?").join(", ")})`,
      names.map((name) => values[name]),
    );
  }

  function serveCase(table: string, row: Row) {
    if (table === "gym_class_bookings") backend.set("gym_class_instances", [server.instance(GYM, { id: instanceId })]);
    backend.set(table, [row]);
  }

  it.each(cases)("$table: rows the server no longer has go, pending and tombstoned ones stay", async ({ table, serverRow, local, tombstones }) => {
    const [gone, pending, tombstoned] = [uuid(10), uuid(10), uuid(10)];
    await insertLocal(table, gone, local, 0, null, tombstones);
    await insertLocal(table, pending, local, 1, null, tombstones);
    if (tombstones) await insertLocal(table, tombstoned, local, 0, 9, tombstones);
    const kept = serverRow();
    serveCase(table, kept);
    await pull().pullMirror(USER);
    const expected = [kept.id as string, pending, ...(tombstones ? [tombstoned] : [])].sort();
    expect(await ids(table)).toEqual(expected);
    expect(log.error).not.toHaveBeenCalled();
  });

  it.each(cases)("$table: nothing goes while a call is queued", async ({ table, serverRow, local, tombstones }) => {
    const stale = uuid(10);
    await insertLocal(table, stale, local, 0, null, tombstones);
    serveCase(table, serverRow());
    await enqueueRpc("assign_template_to_client", { p_template_id: "t" });
    await pull().pullMirror(USER);
    expect(await ids(table)).toContain(stale);
  });

  const timeout = { code: "57014", message: "canceling statement due to statement timeout" };

  // The stale row's id sorts after every server row, so only a read that never came to its page could miss it.
  it.each([
    { table: "gym_finances", step: "gym_finances", make: () => server.finance(GYM), local: cases[0].local, tombstones: true },
    { table: "gym_class_instances", step: "class_instances", make: () => server.instance(GYM), local: cases[2].local, tombstones: true },
  ])("$table: a page that fails part-way through the read removes nothing", async ({ table, step, make, local, tombstones }) => {
    const stale = "ffffffff-0000-4000-8000-000000000000";
    await insertLocal(table, stale, local, 0, null, tombstones);
    backend.set(table, Array.from({ length: 2500 }, make));
    let gymReads = 0;
    backend.beforeRead(table, () => {
      gymReads += 1;
      if (gymReads === 3) return timeout;
    });
    await pull().pullMirror(USER);
    const after = await ids(table);
    expect(after).toContain(stale);
    expect(after.length).toBeGreaterThan(1000);
    expect(log.error).toHaveBeenCalledWith(`[gym-sync] pull ${step}(${GYM}) failed:`, expect.anything());

    // The next complete read does remove it.
    backend.beforeRead(table, () => {});
    await pull().pullMirror(USER);
    expect(await ids(table)).not.toContain(stale);
  });

  it("keeps bookings when one chunk of them cannot be read", async () => {
    const instances = Array.from({ length: 300 }, () => server.instance(GYM));
    backend.set("gym_class_instances", instances);
    const stale = uuid(10);
    await insertLocal("gym_class_bookings", stale, { ...cases[5].local, instance_id: instances[250].id }, 0, null, false);
    backend.set("gym_class_bookings", []);
    let chunkReads = 0;
    backend.beforeRead("gym_class_bookings", () => {
      chunkReads += 1;
      if (chunkReads === 3) return timeout;
    });
    await pull().pullMirror(USER);
    expect(await ids("gym_class_bookings")).toEqual([stale]);
  });

  it("keeps every dues plan while a queued payment holds the plans back", async () => {
    const stale = uuid(6);
    await insertLocal("gym_member_billing", stale, cases[1].local, 0, null, true);
    backend.set("gym_member_billing", [server.billing(GYM, "m1")]);
    await pull().pullMirror(USER);
    expect(await ids("gym_member_billing")).not.toContain(stale);

    const held = uuid(6);
    await insertLocal("gym_member_billing", held, cases[1].local, 0, null, true);
    await enqueueRpc("register_dues_payment", { p_billing_id: held });
    // Even with the queue otherwise confirmed empty for this pull, the plans are not judged.
    await pull().pullGym(USER, GYM, true, currentPullGeneration());
    expect(await ids("gym_member_billing")).toContain(held);
  });
});

describe("memberships refreshed from the server", () => {
  it.each([
    { pending: 0 as const, joinedAt: ISO_SECONDS },
    { pending: 1 as const, joinedAt: 1 },
  ])("pending $pending: the local joined_at reads $joinedAt", async ({ pending, joinedAt }) => {
    const id = uuid(1);
    await insertLocalMembership(id, { pending });
    backend.set("gym_memberships", [...staffOf(GYM), server.membership(GYM, "p-local", { id, joined_at: ISO })]);
    await pull().pullMirror(USER);
    expect((await rows("SELECT joined_at FROM gym_memberships WHERE id = ?", [id]))[0]).toEqual({ joined_at: joinedAt });
  });
});

describe("dues plans", () => {
  async function localPlan(id: string) {
    await sql(
      "INSERT INTO gym_member_billing (id, gym_id, profile_id, amount, currency, period, cycle_start, paid_through, status, created_at, updated_at, synced_at, pending_sync) " +
        "VALUES (?, ?, 'm1', 30, 'EUR', 'monthly', '2026-01-01', '2026-03-31', 'active', 1, 1, 1, 0)",
      [id, GYM],
    );
  }

  // A queued first payment holds only the plan it advanced; a queued payment holds every plan of the gym.
  it.each([
    { queued: "register_dues_payment", own: "2026-03-31", others: false },
    { queued: "create_dues_plan_with_first_payment", own: "2026-03-31", others: true },
    { queued: null, own: "2026-02-28", others: true },
  ])("queued $queued: the plan reads $own, other plans written = $others", async ({ queued, own, others }) => {
    const plan = uuid(6);
    await localPlan(plan);
    backend.set("gym_member_billing", [server.billing(GYM, "m1", { id: plan, paid_through: "2026-02-28" }), server.billing(GYM, "m2")]);
    if (queued) await enqueueRpc(queued, { p_billing_id: plan });
    await pull().pullMirror(USER);
    const local = await rows("SELECT id, paid_through FROM gym_member_billing ORDER BY id");
    expect(local.find((r) => r.id === plan)?.paid_through).toBe(own);
    expect(local.length).toBe(others ? 2 : 1);
  });
});

describe("paging of growing tables", () => {
  // These ids all sort below the first range bound, so past the first page the first range holds every row.
  const [b1, b2, b3] = KEY_RANGE_BOUNDS;
  it.each([
    { count: 2500, firstRangePages: 2 },
    { count: 1000, firstRangePages: 1 },
    { count: 0, firstRangePages: 0 },
  ])("$count finance entries: a first page, then the key ranges side by side", async ({ count, firstRangePages }) => {
    backend.set(
      "gym_finances",
      Array.from({ length: count }, () => server.finance(GYM)),
    );
    await pull().pullMirror(USER);
    const reads = backend.readsOf("gym_finances");
    const sorted = backend.tables.get("gym_finances")!.map((r) => String(r.id)).sort();
    const firstRange = Array.from({ length: firstRangePages }, (_, i) => `gt.${sorted[(i + 1) * 1000 - 1]}&lte.${b1}`);
    const laterRanges = firstRangePages === 0 ? [] : [`gt.${b1}&lte.${b2}`, `gt.${b2}&lte.${b3}`, `gt.${b3}`];
    expect(reads.map((r) => r.params.getAll("id").join("&")).sort()).toEqual(["", ...firstRange, ...laterRanges].sort());
    expect(reads.every((r) => r.params.get("order") === "id.asc" && r.limit === 1000 && r.offset === null)).toBe(true);
    expect((await rows("SELECT COUNT(*) AS n FROM gym_finances"))[0].n).toBe(count);
  });

  it("keeps a membership that a delete on the server between two pages would push out of the read", async () => {
    const members = Array.from({ length: 1000 }, (_, i) => server.membership(GYM, `member-${i}`));
    backend.set("gym_memberships", [...staffOf(GYM), ...members]);
    await pull().pullMirror(USER);
    const last = members[members.length - 1].id as string;
    expect((await ids("gym_memberships")).includes(last)).toBe(true);

    let gymReads = 0;
    backend.beforeRead("gym_memberships", (read) => {
      if (read.params.get("gym_id") !== `eq.${GYM}`) return;
      gymReads += 1;
      // Someone removes a member of the first page while the pull is between its pages.
      if (gymReads === 2) backend.set("gym_memberships", backend.tables.get("gym_memberships")!.filter((r) => r.id !== members[0].id));
    });
    await pull().pullMirror(USER);
    expect((await ids("gym_memberships")).includes(last)).toBe(true);
  });

  const rowsWritten = (sent: number, table: string) =>
    fixture
      .driver()
      .requests.slice(sent)
      .filter((r) => r.cmd === "execute" && String(r.query).startsWith(`INSERT INTO "${table}"`))
      .map((r) => String(r.query).split("), (").length);

  it("reads members' profiles a hundred at a time and writes them a full statement at a time, in order", async () => {
    const full = profileWriter.rowsPerStatement;
    // Every member's profile but the first is readable: with the owner's, a full statement and 450 more
    // come back a hundred at a time, so a statement fills across chunks and past the missing one.
    const memberIds = Array.from({ length: full + 450 }, () => uuid(5));
    backend.set("gym_memberships", [...staffOf(GYM), ...memberIds.map((id) => server.membership(GYM, id))]);
    backend.set("profiles", [server.profile(USER, { role: "owner" }), ...memberIds.slice(1).map((id) => server.profile(id))]);
    const sent = fixture.driver().requests.length;
    await pull().pullMirror(USER);
    expect(backend.readsOf("profiles").filter((r) => r.params.has("id") && r.params.get("id")!.startsWith("in.")).length).toBe(
      Math.ceil((memberIds.length + 1) / 100),
    );
    expect(rowsWritten(sent, "profiles")).toEqual([1, full, 450]);
    expect((await rows("SELECT COUNT(*) AS n FROM profiles"))[0].n).toBe(memberIds.length);
    expect(log.warn).toHaveBeenCalledWith(`[gym-sync] 1 member profile(s) of gym ${GYM} are not readable:`, [memberIds[0]]);
  });

  it("reads every class instance and every booking of a large gym", async () => {
    const instances = Array.from({ length: 1500 }, () => server.instance(GYM));
    backend.set("gym_class_instances", instances);
    backend.set(
      "gym_class_bookings",
      instances.map((instance) => ({
        id: uuid(8),
        instance_id: instance.id,
        profile_id: "m1",
        status: "booked",
        booked_at: "2026-03-01T09:00:00Z",
        created_at: "2026-03-01T09:00:00Z",
        updated_at: "2026-03-01T09:00:00Z",
      })),
    );
    const sent = fixture.driver().requests.length;
    await pull().pullMirror(USER);
    expect((await rows("SELECT COUNT(*) AS n FROM gym_class_instances"))[0].n).toBe(1500);
    expect((await rows("SELECT COUNT(*) AS n FROM gym_class_bookings WHERE cancelled_at IS NULL"))[0].n).toBe(1500);
    // Fifteen chunks, one statement.
    expect(rowsWritten(sent, "gym_class_bookings")).toEqual([1500]);
    const bookingReads = backend.readsOf("gym_class_bookings");
    expect(bookingReads.length).toBe(15);
    for (const read of bookingReads) {
      expect(read.params.get("instance_id")!.split(",").length).toBe(100);
    }
  });
});

describe("booking chunks read while the previous chunk is written", () => {
  const booking = (instanceId: unknown, extra: Row = {}): Row => ({
    id: uuid(8),
    instance_id: instanceId,
    profile_id: "m1",
    status: "booked",
    booked_at: "2026-03-01T09:00:00Z",
    created_at: "2026-03-01T09:00:00Z",
    updated_at: "2026-03-01T09:00:00Z",
    ...extra,
  });
  const bookingCount = async () => (await rows("SELECT COUNT(*) AS n FROM gym_class_bookings"))[0].n;

  it("logs a booking the mirror refuses and still writes the rest of its chunk and the later chunks", async () => {
    const instances = Array.from({ length: 300 }, () => server.instance(GYM));
    backend.set("gym_class_instances", instances);
    // The first chunk's page holds one row the mirror cannot take (no status).
    backend.set("gym_class_bookings", instances.map((instance, i) => booking(instance.id, i === 5 ? { status: null } : {})));
    await pull().pullMirror(USER);
    expect(await bookingCount()).toBe(299);
    expect(log.error).toHaveBeenCalledWith("[gym-sync] upsert class_booking failed:", expect.anything());
    expect(backend.readsOf("gym_class_bookings").length).toBe(3);
  });

  // Six chunks: the first, and the ones asked for ahead while it is written; none after that.
  const readsBeforeTheSecondWrite = 1 + CHUNK_READS_AHEAD;

  it("writes nothing of a chunk read ahead once the pull is stopped", async () => {
    const instances = Array.from({ length: 600 }, () => server.instance(GYM));
    backend.set("gym_class_instances", instances);
    backend.set("gym_class_bookings", instances.map((instance) => booking(instance.id)));
    let chunkReads = 0;
    backend.beforeRead("gym_class_bookings", () => {
      chunkReads += 1;
      // The later chunks are asked for while the first is being written: stop the pull there.
      if (chunkReads === 2) advancePullGeneration();
    });
    await pull().pullMirror(USER);
    expect(await bookingCount()).toBeLessThanOrEqual(100);
    expect(chunkReads).toBe(readsBeforeTheSecondWrite);
    expect(await ids("gym_finances")).toEqual([]);
  });

  it("ends the step at a chunk whose read fails, keeping the chunks written before it", async () => {
    const instances = Array.from({ length: 600 }, () => server.instance(GYM));
    backend.set("gym_class_instances", instances);
    backend.set("gym_class_bookings", instances.map((instance) => booking(instance.id)));
    backend.set("gym_finances", [server.finance(GYM)]);
    let chunkReads = 0;
    backend.beforeRead("gym_class_bookings", () => {
      chunkReads += 1;
      if (chunkReads === 2) return { code: "57014", message: "canceling statement due to statement timeout" };
    });
    await pull().pullMirror(USER);
    expect(await bookingCount()).toBe(100);
    expect(chunkReads).toBe(readsBeforeTheSecondWrite);
    expect(log.error).toHaveBeenCalledWith(`[gym-sync] pull class_bookings(${GYM}) failed:`, expect.anything());
    expect((await ids("gym_finances")).length).toBe(1);
  });
});

describe("writes behind the reads", () => {
  it("reads the later steps while a step's rows are written, and writes the steps in their order", async () => {
    backend.set("gym_memberships", [...staffOf(GYM), server.membership(GYM, uuid(5))]);
    backend.set("gym_class_instances", [server.instance(GYM)]);
    backend.set("finance_categories", [server.category(GYM)]);
    backend.set("gym_finances", [server.finance(GYM)]);
    const inserts: string[] = [];
    let releaseMemberships!: () => void;
    const membershipsHeld = new Promise<void>((resolve) => {
      releaseMemberships = resolve;
    });
    fixture.route((driver) => ({
      async invoke(command, args) {
        const table = /^INSERT INTO "([a-z_]+)"/.exec(String(args.query ?? ""))?.[1];
        if (command === "plugin:sql|execute" && table) {
          inserts.push(table);
          if (table === "gym_memberships") await membershipsHeld;
        }
        return driver.invoke(command, args);
      },
    }));
    const done = pull().pullMirror(USER);
    // The memberships' write is held; the reads go on to the last table of the gym.
    await expect.poll(() => backend.readsOf("gym_finances").length).toBe(1);
    expect(inserts).toEqual(["profiles", "gyms", "gym_memberships"]);
    releaseMemberships();
    await done;
    expect(inserts).toEqual(["profiles", "gyms", "gym_memberships", "profiles", "gym_class_instances", "finance_categories", "gym_finances"]);
    expect((await ids("gym_finances")).length).toBe(1);
  });
});

describe("paged steps written as their pages come", () => {
  it("writes the pages read before a failed one, but prunes nothing and reads no profiles for it", async () => {
    const members = Array.from({ length: 2500 }, (_, i) => server.membership(GYM, `member-${String(i).padStart(4, "0")}`));
    backend.set("gym_memberships", [...staffOf(GYM), ...members]);
    const stale = uuid(7);
    await insertLocalMembership(stale, {});
    let gymReads = 0;
    backend.beforeRead("gym_memberships", (read) => {
      if (read.params.get("gym_id") !== `eq.${GYM}`) return;
      gymReads += 1;
      if (gymReads === 2) return { code: "57014", message: "canceling statement due to statement timeout" };
    });
    await pull().pullMirror(USER);
    const local = await ids("gym_memberships");
    // The first page (1000 rows) is in, the stale membership is not pruned, and no member profile was asked for.
    expect(local.length).toBeGreaterThanOrEqual(1001);
    expect(local.length).toBeLessThan(members.length + 2);
    expect(local).toContain(stale);
    expect(backend.readsOf("profiles").filter((r) => r.params.get("id")?.startsWith("in."))).toEqual([]);
    expect(log.error).toHaveBeenCalledWith(`[gym-sync] pull gym_memberships(${GYM}) failed:`, expect.anything());
  });
});

describe("scope and stops", () => {
  it.each([
    { active: [GYM], pulled: [GYM] },
    { active: [], pulled: [GYM, OTHER_GYM] },
  ])("active gyms $active pull $pulled", async ({ active, pulled }) => {
    backend.set("gym_memberships", staffOf(GYM, OTHER_GYM));
    backend.set("gyms", [server.gym(GYM), server.gym(OTHER_GYM, { slug: "other" })]);
    backend.set("gym_class_templates", [server.template(GYM), server.template(OTHER_GYM)]);
    await pull({ activeGyms: new Set(active) }).pullMirror(USER);
    const local = await rows("SELECT DISTINCT gym_id FROM gym_class_templates ORDER BY gym_id");
    expect(local.map((r) => r.gym_id)).toEqual([...pulled].sort());
  });

  it("ends after an unreadable list of the user's own memberships", async () => {
    backend.fail("gym_memberships");
    await pull().pullMirror(USER);
    expect(await ids("gyms")).toEqual([]);
    expect(log.error).toHaveBeenCalledWith("[gym-sync] pull own memberships failed:", expect.anything());
  });

  it("goes on with the next table after one table's read fails", async () => {
    backend.fail("gym_class_templates");
    backend.set("gym_finances", [server.finance(GYM)]);
    await pull().pullMirror(USER);
    expect((await ids("gym_finances")).length).toBe(1);
    expect(log.error).toHaveBeenCalledWith(`[gym-sync] pull class_templates(${GYM}) failed:`, expect.anything());
  });

  it.each(["stopped", "aborted"])("writes nothing once the pull is %s mid-way", async (how) => {
    const controller = new AbortController();
    backend.set("gym_class_instances", [server.instance(GYM)]);
    backend.set("gym_finances", [server.finance(GYM)]);
    backend.set("finance_categories", [server.category(GYM)]);
    const stale = uuid(2);
    await insertLocalTemplate(stale);
    backend.beforeRead("gym_class_templates", () => {
      if (how === "stopped") advancePullGeneration();
      else controller.abort();
    });
    await pull().pullMirror(USER, controller.signal);
    // Rows read before the stop are in; the template answer and everything after it are not.
    expect((await ids("gym_memberships")).length).toBe(1);
    expect(await ids("gym_class_templates")).toEqual([stale]);
    for (const table of ["gym_class_instances", "finance_categories", "gym_finances"]) {
      expect(await ids(table)).toEqual([]);
      expect(backend.readsOf(table)).toEqual([]);
    }
  });
});

describe("routine trees", () => {
  const ROUTINE = "00000000-0000-4000-8000-000000009001";

  function serverSet(exerciseId: string, setNumber: number, extra: Row = {}): Row {
    return {
      id: `${exerciseId}-s${setNumber}`,
      exercise_id: exerciseId,
      set_number: setNumber,
      reps: "10",
      target_reps: 10,
      target_weight: null,
      target_rpe: null,
      rest_seconds: 60,
      set_type: "working",
      notes: null,
      ...extra,
    };
  }

  function serverExercise(dayId: string, id: string, sets: Row[] | undefined, extra: Row = {}): Row {
    const row: Row = {
      id,
      routine_day_id: dayId,
      name: `Exercise ${id}`,
      youtube_url: null,
      sets: sets?.length ?? 3,
      reps: "10",
      weight: null,
      rest_seconds: 60,
      target_rpe: null,
      notes: null,
      order: 0,
      created_at: ISO,
      updated_at: ISO,
      ...extra,
    };
    if (sets) row.exercise_sets = sets;
    return row;
  }

  function serverRoutine(days: { id: string; exercises: Row[] }[], extra: Row = {}): Row {
    return {
      id: ROUTINE,
      trainer_id: USER,
      client_id: "m1",
      gym_id: GYM,
      name: "Strength",
      is_active: true,
      is_template: false,
      created_as_gym_admin: true,
      progression_type: null,
      created_at: ISO,
      updated_at: ISO,
      routine_days: days.map((day, order) => ({
        id: day.id,
        routine_id: ROUTINE,
        day_name: `Day ${order + 1}`,
        weekday: null,
        order,
        created_at: ISO,
        updated_at: ISO,
        exercises: day.exercises,
      })),
      ...extra,
    };
  }

  /** The server's routine trees, one table per level as the server keeps them. */
  function setTrees(routines: Row[]) {
    const days = routines.flatMap((r) => r.routine_days as Row[]);
    const exercises = days.flatMap((d) => d.exercises as Row[]);
    const strip = (row: Row, key: string) => Object.fromEntries(Object.entries(row).filter(([k]) => k !== key));
    backend.set("routines", routines.map((r) => strip(r, "routine_days")));
    backend.set("routine_days", days.map((d) => strip(d, "exercises")));
    backend.set("exercises", exercises.map((e) => strip(e, "exercise_sets")));
    backend.set("exercise_sets", exercises.flatMap((e) => (e.exercise_sets as Row[] | undefined) ?? []));
  }

  async function localTree(routineId: string, tag: string, pending: { day?: 0 | 1; routine?: 0 | 1 } = {}) {
    await sql(
      "INSERT INTO routines (id, trainer_id, gym_id, name, created_at, updated_at, synced_at, pending_sync) VALUES (?, ?, ?, 'Local', 1, 1, 1, ?)",
      [routineId, USER, GYM, pending.routine ?? 0],
    );
    await sql(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", created_at, updated_at, synced_at, pending_sync) VALUES (?, ?, 'Local day', 0, 1, 1, 1, ?)",
      [`${tag}-day`, routineId, pending.day ?? 0],
    );
    await sql(
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", created_at, updated_at, synced_at) VALUES (?, ?, 'Local ex', 1, '8', 0, 1, 1, 1)",
      [`${tag}-ex`, `${tag}-day`],
    );
    await sql(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at) VALUES (?, ?, 1, '8', 1)",
      [`${tag}-set`, `${tag}-ex`],
    );
  }

  const tree = async () => ({
    days: await ids("routine_days"),
    exercises: await ids("exercises"),
    sets: await ids("exercise_sets"),
  });

  it("replaces a locally made copy with the server's once the queue is empty", async () => {
    await localTree(ROUTINE, "local");
    setTrees([
      serverRoutine([{ id: "srv-day", exercises: [serverExercise("srv-day", "srv-ex", [serverSet("srv-ex", 1), serverSet("srv-ex", 2)])] }]),
    ]);
    await pull().pullMirror(USER);
    expect(await tree()).toEqual({ days: ["srv-day"], exercises: ["srv-ex"], sets: ["srv-ex-s1", "srv-ex-s2"] });
    expect((await rows("SELECT name, is_active FROM routines"))[0]).toEqual({ name: "Strength", is_active: 1 });
  });

  it("leaves a pending day and everything under it alone", async () => {
    await localTree(ROUTINE, "local", { day: 1 });
    setTrees([
      serverRoutine([{ id: "local-day", exercises: [serverExercise("local-day", "srv-ex", [serverSet("srv-ex", 1)])] }]),
    ]);
    await pull().pullMirror(USER);
    expect(await tree()).toEqual({ days: ["local-day"], exercises: ["local-ex"], sets: ["local-set"] });
    expect((await rows("SELECT day_name FROM routine_days"))[0].day_name).toBe("Local day");
  });

  it("leaves the local trees alone and prunes no routine when the sets cannot be read", async () => {
    const gone = "00000000-0000-4000-8000-000000007003";
    await localTree(ROUTINE, "local");
    await localTree(gone, "gone");
    setTrees([serverRoutine([{ id: "local-day", exercises: [serverExercise("local-day", "local-ex", [], { name: "Renamed" })] }])]);
    backend.fail("exercise_sets");
    await pull().pullMirror(USER);
    expect(await ids("routines")).toEqual([ROUTINE, gone].sort());
    expect(await tree()).toEqual({ days: ["gone-day", "local-day"], exercises: ["gone-ex", "local-ex"], sets: ["gone-set", "local-set"] });
    expect((await rows("SELECT name FROM exercises WHERE id = 'local-ex'"))[0].name).toBe("Local ex");
    expect(log.error).toHaveBeenCalledWith(`[gym-sync] pull routines(${GYM}) failed:`, expect.anything());
  });

  it("brings sets in line with the server's unless one of them is pending", async () => {
    await localTree(ROUTINE, "local");
    const sets = [serverSet("local-ex", 1, { id: "local-set", reps: null, target_reps: 12 }), serverSet("local-ex", 2)];
    setTrees([serverRoutine([{ id: "local-day", exercises: [serverExercise("local-day", "local-ex", sets)] }])]);
    await sql("UPDATE exercise_sets SET pending_sync = 1");
    await pull().pullMirror(USER);
    expect(await rows("SELECT id, reps FROM exercise_sets")).toEqual([{ id: "local-set", reps: "8" }]);

    await sql("UPDATE exercise_sets SET pending_sync = 0");
    await pull().pullMirror(USER);
    expect(await rows("SELECT id, reps, pending_sync FROM exercise_sets ORDER BY set_number")).toEqual([
      { id: "local-set", reps: "12", pending_sync: 0 },
      { id: "local-ex-s2", reps: "10", pending_sync: 0 },
    ]);
  });

  it("prunes routines the server no longer has, with their trees, but not pending ones", async () => {
    const gone = "00000000-0000-4000-8000-000000000g01".replace("g", "7");
    const pendingGone = "00000000-0000-4000-8000-000000000g02".replace("g", "7");
    await localTree(gone, "gone");
    await localTree(pendingGone, "pend", { routine: 1 });
    setTrees([]);
    await pull().pullMirror(USER);
    expect(await ids("routines")).toEqual([pendingGone]);
    expect(await tree()).toEqual({ days: ["pend-day"], exercises: ["pend-ex"], sets: ["pend-set"] });
  });
});
