// The services pull against a scripted backend: paging, the 30-day window, prunes and queue guards.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { createScriptedRest, type Row, type ScriptedRest } from "../../../test/scriptedRest";
import { ISO, server, uuid } from "../../../test/serverRows";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { createPullContext } from "./pullContext";
import { writePulledRow } from "./pulledRows";
import { profileWriter } from "./pullTables";
import { pullServices, upsertIfQueueEmpty } from "./pullServices";
import { enqueueRpc, getQueuedRpcs } from "../queue/rpcQueue";
import type { SyncLogger } from "../syncEngineTypes";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "00000000-0000-4000-8000-000000000001";
const NOW = Date.parse("2026-03-31T12:00:00.000Z");
const DAY = 86_400_000;

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select(query, values);
const count = async (table: string) => (await rows(`SELECT COUNT(*) AS n FROM ${table}`))[0].n as number;

let backend: ScriptedRest;
const newLogger = () => ({ log: vi.fn<SyncLogger["log"]>(), warn: vi.fn<SyncLogger["warn"]>(), error: vi.fn<SyncLogger["error"]>() });
let log: ReturnType<typeof newLogger>;

const SERVICE_TABLES = [
  "profiles",
  "gym_services",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patients",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
  "gym_service_appointments",
  "gym_service_attendees",
  "gym_service_packs",
  "sync_rpc_queue",
];

beforeEach(async () => {
  for (const table of SERVICE_TABLES) await sql(`DELETE FROM ${table}`);
  backend = createScriptedRest();
  log = newLogger();
});

async function runPull(options: { pruneAllowed?: boolean; isCurrent?: () => boolean } = {}) {
  const isCurrent = options.isCurrent ?? (() => true);
  const ctx = createPullContext(backend.client, isCurrent, { logger: log, nowMs: NOW });
  await pullServices(
    GYM,
    options.pruneAllowed ?? true,
    async (profile) => void (await writePulledRow(profileWriter, profile, ctx.write)),
    isCurrent,
    "user",
    ctx,
  );
}

const service = (extra: Row = {}): Row => ({
  id: uuid(10),
  gym_id: GYM,
  name: "Physio",
  description: null,
  kind: "individual",
  duration_min: 45,
  price: "40.00",
  currency: "EUR",
  capacity: 1,
  color: null,
  active: true,
  created_at: ISO,
  updated_at: ISO,
  ...extra,
});

const appointment = (endsAt: number, extra: Row = {}): Row => ({
  id: uuid(11),
  gym_id: GYM,
  service_id: "svc",
  practitioner_id: "pr",
  starts_at: new Date(endsAt - 3_600_000).toISOString(),
  ends_at: new Date(endsAt).toISOString(),
  capacity: 1,
  price: 40,
  currency: "EUR",
  status: "scheduled",
  location: null,
  created_by: "pr",
  cancelled_by: null,
  created_at: ISO,
  updated_at: ISO,
  ...extra,
});

const attendee = (appointmentId: unknown): Row => ({
  id: uuid(12),
  gym_id: GYM,
  appointment_id: appointmentId,
  patient_id: "pa",
  status: "booked",
  booked_by: "pr",
  booked_at: ISO,
  cancelled_by: null,
  pack_id: null,
  finance_id: null,
  created_at: ISO,
  updated_at: ISO,
});

const patient = (profileId: string | null): Row => ({
  id: uuid(13),
  gym_id: GYM,
  profile_id: profileId,
  full_name: "Pat",
  phone: null,
  email: null,
  notes: null,
  created_by: "pr",
  created_at: ISO,
  updated_at: ISO,
});

const note = (extra: Row = {}): Row => ({
  id: uuid(14),
  gym_id: GYM,
  patient_id: "pa",
  author_id: "author-1",
  body: "server body",
  created_at: ISO,
  updated_at: ISO,
  ...extra,
});

describe("services pull", () => {
  // After a full first page, the first key range holds every row of these low ids and the three others are empty.
  it.each([
    { total: 2500, pages: 1 + 2 + 3 },
    { total: 1000, pages: 1 + 1 + 3 },
  ])("reads $total availability rows in $pages requests, then prunes", async ({ total, pages }) => {
    await sql(
      "INSERT INTO gym_practitioner_availability (id, gym_id, practitioner_id, weekday, start_time, end_time, created_at, updated_at, synced_at) " +
        "VALUES ('stale', ?, 'pr', 2, '10:00', '11:00', 1, 1, 1)",
      [GYM],
    );
    backend.set(
      "gym_practitioner_availability",
      Array.from({ length: total }, () => server.availability(GYM)),
    );
    await runPull();
    expect(backend.readsOf("gym_practitioner_availability").length).toBe(pages);
    expect(await count("gym_practitioner_availability")).toBe(total);
    expect((await rows("SELECT start_time, end_time FROM gym_practitioner_availability LIMIT 1"))[0]).toEqual({
      start_time: "09:00",
      end_time: "13:00",
    });
  });

  it("reads appointments of the last 30 days only and leaves older local ones alone", async () => {
    const old = appointment(NOW - 31 * DAY, { status: "completed" });
    const recent = appointment(NOW - 29 * DAY, { status: "completed" });
    await sql(
      "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, status, created_at, updated_at) " +
        "VALUES (?, ?, 'svc', 'pr', 1, 2, 'scheduled', 1, 1), (?, ?, 'svc', 'pr', 1, 2, 'scheduled', 1, 1)",
      [old.id, GYM, recent.id, GYM],
    );
    backend.set("gym_service_appointments", [old, recent]);
    await runPull();
    const [read] = backend.readsOf("gym_service_appointments");
    expect(read.params.get("ends_at")).toBe(`gte.${new Date(NOW - 30 * DAY).toISOString()}`);
    expect(read.params.get("order")).toBe("id.asc");
    const local = await rows("SELECT id, status FROM gym_service_appointments");
    expect(local.find((r) => r.id === old.id)?.status).toBe("scheduled");
    expect(local.find((r) => r.id === recent.id)?.status).toBe("completed");
  });

  it("drops appointments and attendees the server no longer has, only within what it read", async () => {
    const kept = appointment(NOW + DAY);
    backend.set("gym_service_appointments", [kept]);
    backend.set("gym_service_attendees", [attendee(kept.id)]);
    const inWindow = Math.floor((NOW - 29 * DAY) / 1000);
    const beforeWindow = Math.floor((NOW - 31 * DAY) / 1000);
    await sql(
      "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, status, created_at, updated_at) " +
        "VALUES ('gone', ?, 'svc', 'pr', 1, ?, 'scheduled', 1, 1), ('old', ?, 'svc', 'pr', 1, ?, 'scheduled', 1, 1)",
      [GYM, inWindow, GYM, beforeWindow],
    );
    await sql(
      "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) " +
        "VALUES ('gone-seat', ?, ?, 'pa', 1, 1, 1), ('old-seat', ?, 'old', 'pa', 1, 1, 1)",
      [GYM, kept.id, GYM],
    );
    await runPull();
    const idsOf = async (table: string) => (await rows(`SELECT id FROM ${table} ORDER BY id`)).map((r) => r.id);
    expect(await idsOf("gym_service_appointments")).toEqual([kept.id, "old"].sort());
    expect((await idsOf("gym_service_attendees")).filter((id) => id === "gone-seat" || id === "old-seat")).toEqual(["old-seat"]);
    expect(await count("gym_service_attendees")).toBe(2);
  });

  it("asks for the attendees of 250 appointments in chunks of 100, 100 and 50", async () => {
    const appointments = Array.from({ length: 250 }, () => appointment(NOW + DAY));
    backend.set("gym_service_appointments", appointments);
    backend.set("gym_service_attendees", appointments.map((a) => attendee(a.id)));
    await runPull();
    const sizes = backend.readsOf("gym_service_attendees").map((r) => r.params.get("appointment_id")!.split(",").length);
    expect(sizes).toEqual([100, 100, 50]);
    expect(await count("gym_service_attendees")).toBe(250);
  });

  it("writes no appointment, attendee or pack while a service call is queued, but the rest", async () => {
    const booked = appointment(NOW + DAY);
    backend.set("gym_service_appointments", [booked]);
    backend.set("gym_service_attendees", [attendee(booked.id)]);
    backend.set("gym_service_packs", [
      { id: uuid(15), gym_id: GYM, patient_id: "pa", service_id: null, sessions_total: 5, sessions_used: 0, price: 100, currency: "EUR", created_at: ISO, updated_at: ISO },
    ]);
    backend.set("gym_services", [service()]);
    backend.set("gym_service_patient_notes", [note()]);
    await enqueueRpc("create_service_appointment", { p_appointment_id: "local" });
    await runPull();
    expect(await count("gym_service_appointments")).toBe(0);
    expect(await count("gym_service_attendees")).toBe(0);
    expect(await count("gym_service_packs")).toBe(0);
    expect(await count("gym_services")).toBe(1);
    expect(await count("gym_service_patient_notes")).toBe(1);
  });

  it("neither overwrites nor prunes a tombstoned note, and prunes an unchanged one", async () => {
    const kept = note({ body: "server edit" });
    await sql(
      "INSERT INTO gym_service_patient_notes (id, gym_id, patient_id, author_id, body, created_at, updated_at, synced_at, deleted_at, pending_sync) " +
        "VALUES (?, ?, 'pa', 'author-1', 'local', 1, 1, 1, 7, 1), ('gone-tomb', ?, 'pa', 'author-1', 'x', 1, 1, 1, 7, 1), ('gone', ?, 'pa', 'author-1', 'x', 1, 1, 1, NULL, 0)",
      [kept.id, GYM, GYM, GYM],
    );
    backend.set("gym_service_patient_notes", [kept]);
    await runPull();
    expect(await rows("SELECT id, body FROM gym_service_patient_notes ORDER BY id")).toEqual(
      [
        { id: kept.id, body: "local" },
        { id: "gone-tomb", body: "x" },
      ].sort((a, b) => String(a.id).localeCompare(String(b.id))),
    );
  });

  it("drops patients the server no longer shows, keeping ones not yet pushed", async () => {
    const shown = patient(null);
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, full_name, created_at, updated_at, pending_sync) " +
        "VALUES ('hidden', ?, 'Hidden', 1, 1, 0), ('unpushed', ?, 'New', 1, 1, 1)",
      [GYM, GYM],
    );
    backend.set("gym_service_patients", [shown]);
    await runPull();
    expect((await rows("SELECT id FROM gym_service_patients ORDER BY id")).map((r) => (r as { id: string }).id)).toEqual(
      [shown.id as string, "unpushed"].sort(),
    );
  });

  it("asks only for profiles the mirror lacks and goes on after a failed chunk", async () => {
    const local = "00000000-0000-4000-8000-00000000100a";
    await sql("INSERT INTO profiles (id, email, created_at) VALUES (?, 'l@x', 1)", [local]);
    const missing = Array.from({ length: 150 }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`);
    backend.set("gym_service_patients", [patient(local), ...missing.map((id) => patient(id)), patient(null)]);
    backend.set("profiles", missing.map((id) => server.profile(id)));
    let reads = 0;
    backend.beforeRead("profiles", () => {
      reads += 1;
      if (reads === 1) return { code: "57014", message: "canceling statement due to statement timeout" };
    });
    await runPull();
    const requested = backend.readsOf("profiles").flatMap((r) => r.params.get("id")!.slice(4, -1).split(","));
    expect(requested).not.toContain(local);
    expect(backend.readsOf("profiles").length).toBe(2);
    expect(await count("profiles")).toBe(1 + 50);
    expect(log.error).toHaveBeenCalledWith("[gym-sync] pull patient profiles failed:", expect.anything());
  });

  it("discards what it read once it is no longer current", async () => {
    let current = true;
    backend.set("gym_services", [service()]);
    backend.set("gym_practitioner_availability", [server.availability(GYM)]);
    backend.beforeRead("gym_services", () => {
      current = false;
    });
    await runPull({ isCurrent: () => current });
    expect(await count("gym_services")).toBe(0);
    expect(await count("gym_practitioner_availability")).toBe(0);
    expect(backend.readsOf("gym_practitioner_availability")).toEqual([]);
  });

  it("drops packs the server no longer shows, unless a service call is queued", async () => {
    const insertPack = (id: string) =>
      sql(
        "INSERT INTO gym_service_packs (id, gym_id, patient_id, sessions_total, created_at, updated_at) VALUES (?, ?, 'pa', 5, 1, 1)",
        [id, GYM],
      );
    const shown = { id: uuid(15), gym_id: GYM, patient_id: "pa", service_id: null, sessions_total: 5, sessions_used: 0, price: 100, currency: "EUR", created_at: ISO, updated_at: ISO };
    backend.set("gym_service_packs", [shown]);
    await insertPack("held");
    await enqueueRpc("sell_service_pack", { p_pack_id: "other" });
    await runPull();
    expect(await count("gym_service_packs")).toBe(1);

    await sql("DELETE FROM sync_rpc_queue");
    // Reading the queue lets go of the rows its calls held.
    await getQueuedRpcs();
    await runPull();
    expect((await rows("SELECT id FROM gym_service_packs")).map((r) => r.id)).toEqual([shown.id]);
  });

  it("prunes nothing without permission", async () => {
    await sql("INSERT INTO gym_services (id, gym_id, name, duration_min, created_at, updated_at) VALUES ('old', ?, 'Old', 30, 1, 1)", [GYM]);
    await runPull({ pruneAllowed: false });
    expect(await count("gym_services")).toBe(1);
  });
});

describe("upsertIfQueueEmpty", () => {
  it.each([
    { guard: true, written: 2 },
    { guard: false, written: 0 },
    { guard: () => Promise.resolve(true), written: 2 },
    { guard: () => Promise.reject(new Error("unreadable")), written: 0 },
  ])("guard $guard writes $written rows", async ({ guard, written }) => {
    const upsert = vi.fn(async () => undefined);
    expect(await upsertIfQueueEmpty({ rows: ["a", "b"], queueConfirmedEmpty: guard, upsert })).toBe(written);
    expect(upsert).toHaveBeenCalledTimes(written);
  });
});
