// Two devices' class stores, each with its own mirror and sync stack, against the local backend.
import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { SyncStack } from "../../../test/syncStack";
import { must, startTwoDevices, type TwoDevices } from "../../../test/twoDevices";

type Loaded = { classStore: typeof import("./classStore"); dates: typeof import("./classDates") };

interface Device {
  stack: SyncStack<Loaded>;
  store: ReturnType<Loaded["classStore"]["createClassStore"]>;
  dates: Loaded["dates"];
}

let devices: TwoDevices<Loaded>;
let gymId: string;
let server: SupabaseClient;
let a: Device;
let b: Device;

const serverSql = (statement: string) => devices.backend.sql(statement);

/** A class store built from the stack's own copy of the modules. */
function device(stack: SyncStack<Loaded>): Device {
  const store = stack.loaded.classStore.createClassStore({
    role: () => "admin",
    syncAfterWrite: async () => {},
    backend: stack.client,
    scheduleAfterUndoWindow: () => undefined,
  });
  return { stack, store, dates: stack.loaded.dates };
}

beforeAll(async () => {
  devices = await startTwoDevices("class-sync", "correct horse 16", "KORVANE_CLASS_TEST_BACKEND_PORT", async () => ({
    classStore: await import("./classStore"),
    dates: await import("./classDates"),
  }));
  ({ gymId, server } = devices);
  a = device(devices.a);
  b = device(devices.b);
}, 180_000);

afterAll(async () => {
  await devices?.stop();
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
