// Two devices' class stores, each with its own mirror and sync stack, against the local backend.
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { join, resolve } from "node:path";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { startSqlDriver, type SqlDriver } from "../../../test/sqlDriver";
import { startSyncStack, type SyncStack } from "../../../test/syncStack";
import { signUpTestUser } from "../../../test/testUsers";

const NAME = "class-sync-backend";
const PORT = await backendPort(process.env.KORVANE_CLASS_TEST_BACKEND_PORT);
const PASSWORD = "correct horse 16";

type ClassStoreModule = typeof import("./classStore");
type DatesModule = typeof import("./classDates");

interface Device {
  stack: SyncStack;
  store: ReturnType<ClassStoreModule["createClassStore"]>;
  dates: DatesModule;
}

let backend: LocalBackend;
const drivers: SqlDriver[] = [];
let gymId: string;
let server: SupabaseClient;
let a: Device;
let b: Device;

const signUp = (label: string) => signUpTestUser(backend, label, PASSWORD);

async function must<T>(answer: PromiseLike<{ data: T; error: unknown }>): Promise<T> {
  const { data, error } = await answer;
  if (error) throw new Error(`backend refused: ${JSON.stringify(error)}`);
  return data;
}

function serverSql(statement: string): string {
  const repo = resolve(process.cwd(), "..");
  return execFileSync(
    "/usr/lib/postgresql/15/bin/psql",
    ["-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", join(repo, ".local", NAME, "run"), "-p", String(PORT + 1), "-U", "postgres", "-d", "korvane", "-c", statement],
    { encoding: "utf8" },
  ).trim();
}

/** A sync stack plus a class store built from that stack's own copy of the modules. */
async function device(email: string): Promise<Device> {
  const driver = await startSqlDriver();
  drivers.push(driver);
  const stack = await startSyncStack({ url: backend.url, anonKey: backend.anonKey, email, password: PASSWORD, driver });
  const module = (await import("./classStore")) as ClassStoreModule;
  const dates = (await import("./classDates")) as DatesModule;
  const store = module.createClassStore({
    role: () => "admin",
    syncAfterWrite: async () => {},
    backend: stack.client,
    scheduleAfterUndoWindow: () => undefined,
  });
  return { stack, store, dates };
}

beforeAll(async () => {
  backend = startLocalBackend(NAME, PORT);
  const owner = await signUp("owner");
  const admin = await signUp("admin");
  server = owner.client;
  gymId = (await must(owner.client.rpc("create_gym", { p_name: `Classes ${randomUUID().slice(0, 6)}`, p_is_public: false }))) as string;
  // Staff are added by invitation; the accepted invitation is written as the server would leave it.
  serverSql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${admin.id}', 'admin', 'active')`);
  a = await device(owner.email);
  b = await device(admin.email);
  await a.stack.service.sync();
  await b.stack.service.sync();
}, 180_000);

afterAll(async () => {
  for (const driver of drivers) await driver.stop();
  backend?.stop();
}, 60_000);

describe("classes on two devices", () => {
  it("keeps a class cancelled on one device when the other materialises the same week later", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const nextWeek = a.dates.addDaysToDateKey(a.dates.weekStartMonday(new Date()), 7);
    const week = a.dates.dateKeyToLocalDate(nextWeek);
    await a.store.getState().createTemplate(gymId, {
      name: "Spin",
      dayOfWeek: 2,
      startTime: "07:30",
      durationMin: 45,
      isActive: true,
      classType: "group",
    });
    await a.stack.service.sync();
    await b.stack.service.sync();
    expect(b.store.getState().templates).toEqual([]);
    await b.store.getState().loadTemplates(gymId);
    expect(b.store.getState().templates.map((template) => template.name)).toEqual(["Spin"]);

    await a.store.getState().ensureWeekInstances(gymId, week);
    const [spin] = a.store.getState().instancesByWeek[nextWeek];
    await a.stack.service.sync();
    await a.store.getState().cancelInstance(spin.id);
    await a.stack.service.sync();

    // B has not pulled the class yet and makes it afresh under the same id.
    await b.store.getState().ensureWeekInstances(gymId, week);
    expect(b.store.getState().instancesByWeek[nextWeek].map((instance) => [instance.id, instance.status])).toEqual([[spin.id, "scheduled"]]);
    await b.stack.service.sync();

    const onServer = await must(server.from("gym_class_instances").select("id, status").eq("gym_id", gymId));
    expect(onServer).toEqual([{ id: spin.id, status: "cancelled" }]);
    await b.store.getState().loadInstancesForWeek(gymId, week);
    expect(b.store.getState().instancesByWeek[nextWeek].map((instance) => instance.status)).toEqual(["cancelled"]);
    expect(await b.stack.rows("SELECT pending_sync FROM gym_class_instances")).toEqual([{ pending_sync: 0 }]);
  });

  it("pushes an edit made on the second device over the server's row", async () => {
    const nextWeek = a.dates.addDaysToDateKey(a.dates.weekStartMonday(new Date()), 7);
    const [spin] = b.store.getState().instancesByWeek[nextWeek];
    await b.store.getState().updateInstance(spin.id, { notes: "Bring water", status: "scheduled" });
    await b.stack.service.sync();
    const onServer = await must(server.from("gym_class_instances").select("status, notes").eq("id", spin.id));
    expect(onServer).toEqual([{ status: "scheduled", notes: "Bring water" }]);
  });

  it("marks attendance through the backend and copies it into the mirror as synced", async () => {
    const nextWeek = a.dates.addDaysToDateKey(a.dates.weekStartMonday(new Date()), 7);
    const [spin] = b.store.getState().instancesByWeek[nextWeek];
    const bookingId = randomUUID();
    // Attendance is marked from the class's day on, so this one took place two days ago.
    serverSql(`update public.gym_class_instances set date = current_date - 2 where id = '${spin.id}'`);
    serverSql(
      `insert into public.gym_class_bookings (id, instance_id, profile_id, status) values ('${bookingId}', '${spin.id}', '${randomUUID()}', 'booked')`,
    );
    await b.stack.service.sync();
    await b.store.getState().markAttendance(bookingId, "attended");
    expect(await must(server.from("gym_class_bookings").select("status").eq("id", bookingId))).toEqual([{ status: "attended" }]);
    expect(b.store.getState().bookingsByInstance[spin.id].map((booking) => booking.status)).toEqual(["attended"]);
    expect(await b.stack.rows("SELECT status, pending_sync FROM gym_class_bookings")).toEqual([{ status: "attended", pending_sync: 0 }]);

    await expect(b.store.getState().markAttendance(randomUUID(), "no_show")).rejects.toMatchObject({ code: "PGRST116" });
  });

  it("keeps a class cancelled on one device when the other made it offline and then moved its series", async () => {
    const nextWeek = a.dates.addDaysToDateKey(a.dates.weekStartMonday(new Date()), 7);
    const week = a.dates.dateKeyToLocalDate(nextWeek);
    await a.store.getState().createTemplate(gymId, { name: "Rowing", dayOfWeek: 4, startTime: "18:00", durationMin: 50, isActive: true, classType: "group" });
    await a.stack.service.sync();
    await b.stack.service.sync();
    await b.store.getState().loadTemplates(gymId);
    const series = b.store.getState().templates.find((template) => template.name === "Rowing");
    if (!series) throw new Error("B did not pull the series");

    b.stack.network.up = false;
    await b.store.getState().ensureWeekInstances(gymId, week);
    const rowing = b.store.getState().instancesByWeek[nextWeek].find((instance) => instance.templateId === series.id);
    if (!rowing) throw new Error("B made no class of the series");
    await a.store.getState().ensureWeekInstances(gymId, week);
    await a.stack.service.sync();
    await a.store.getState().cancelInstance(rowing.id);
    await a.stack.service.sync();
    expect(await must(server.from("gym_class_instances").select("status").eq("id", rowing.id))).toEqual([{ status: "cancelled" }]);

    await b.store.getState().updateTemplate(series.id, { startTime: "18:30" });
    expect(await b.stack.rows("SELECT status, start_time FROM gym_class_instances WHERE id = ?", [rowing.id])).toEqual([
      { status: "scheduled", start_time: "18:30" },
    ]);
    b.stack.network.up = true;
    await b.stack.service.sync();
    await a.stack.service.sync();
    await b.stack.service.sync();

    const expected = { status: "cancelled", start_time: "18:30" };
    expect(await must(server.from("gym_class_instances").select("status, start_time").eq("id", rowing.id))).toEqual([expected]);
    for (const side of [a, b]) {
      expect(await side.stack.rows("SELECT status, start_time, pending_sync FROM gym_class_instances WHERE id = ?", [rowing.id])).toEqual([
        { ...expected, pending_sync: 0 },
      ]);
      expect(await side.stack.modules.local.countUnsyncedLocalRows()).toBe(0);
    }
  });

  it("brings no class of a series back when another device deleted the series while this one filled later weeks offline", async () => {
    const weekStart = (offset: number) => a.dates.addDaysToDateKey(a.dates.weekStartMonday(new Date()), 7 * offset);
    const weekOf = (offset: number) => a.dates.dateKeyToLocalDate(weekStart(offset));
    await a.store.getState().createTemplate(gymId, { name: "Pilates", dayOfWeek: 3, startTime: "07:00", durationMin: 45, isActive: true, classType: "group" });
    await a.store.getState().ensureWeekInstances(gymId, weekOf(1));
    await a.stack.service.sync();
    await b.stack.service.sync();
    await b.store.getState().loadTemplates(gymId);
    const series = b.store.getState().templates.find((template) => template.name === "Pilates");
    if (!series) throw new Error("B did not pull the series");
    const ofSeries = (side: Device) =>
      side.stack.rows("SELECT date, start_time, pending_sync FROM gym_class_instances WHERE template_id = ? ORDER BY date", [series.id]);
    const [kept] = await ofSeries(b);

    b.stack.network.up = false;
    await b.store.getState().updateTemplate(series.id, { startTime: "18:00" });
    await b.store.getState().ensureWeekInstances(gymId, weekOf(2));
    await b.store.getState().ensureWeekInstances(gymId, weekOf(3));
    expect((await ofSeries(b)).map((row) => row.start_time)).toEqual(["18:00", "18:00", "18:00"]);

    await a.store.getState().cancelSeries(series.id, weekStart(2));
    await a.store.getState().deleteTemplate(series.id);
    // Past the undo window, as the deletion is once its toast is gone.
    await a.stack.sql("UPDATE gym_class_templates SET deleted_at = ? WHERE id = ?", [Math.floor(Date.now() / 1000) - 60, series.id]);
    await a.stack.service.sync();
    expect(await must(server.from("gym_class_templates").select("id").eq("id", series.id))).toEqual([]);

    b.stack.network.up = true;
    await b.stack.service.sync();
    await a.stack.service.sync();
    await b.stack.service.sync();

    const onServer = await must(server.from("gym_class_instances").select("date, start_time, status").eq("template_id", series.id));
    expect(onServer).toEqual([{ date: kept.date, start_time: "07:00", status: "scheduled" }]);
    for (const side of [a, b]) {
      expect(await ofSeries(side)).toEqual([{ date: kept.date, start_time: "07:00", pending_sync: 0 }]);
      expect(await side.stack.modules.local.countUnsyncedLocalRows()).toBe(0);
    }
    const notices = b.stack.modules.removed.getRemovedElsewhere().map((notice) => notice.table);
    expect(notices.filter((table) => table === "gym_class_templates")).toHaveLength(1);
    expect(notices.filter((table) => table === "gym_class_instances")).toHaveLength(2);
  });
});
