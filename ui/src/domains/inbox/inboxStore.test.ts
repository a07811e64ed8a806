import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { gate } from "../../../test/scriptedBackend";
import { getDatabase, initializeDatabase } from "../../lib/db";
import * as tables from "./inboxTables";
import { createInboxStore, type InboxModule, type InboxTables } from "./inboxStore";

useFreshLocalDatabase();

beforeAll(async () => {
  await initializeDatabase();
});

let clock = 1_000_000;
let ids = 0;

function inbox(overrides: Partial<InboxTables> = {}): InboxModule {
  return createInboxStore({ tables: { ...tables, ...overrides }, now: () => clock, newId: () => `random-${++ids}` });
}

async function storedIds(userId: string): Promise<string[]> {
  const db = await getDatabase();
  const rows = await db.select<{ id: string }>("SELECT id FROM notification_inbox WHERE user_id = ? ORDER BY rowid", [userId]);
  return rows.map((row) => row.id);
}

beforeEach(async () => {
  await tables.wipeInboxTables();
  clock = 1_000_000;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("inbox tables", () => {
  it("keeps the 200 newest rows per user, the latest inserted first among equal times", async () => {
    for (let i = 0; i < 205; i += 1) {
      await tables.insertInboxNotification({ id: `n-${i}`, userId: "u1", type: "membership_request", data: {}, receivedAt: 5000 });
    }
    await tables.insertInboxNotification({ id: "other", userId: "u2", type: "membership_request", data: {}, receivedAt: 1 });
    const kept = await storedIds("u1");
    expect(kept).toHaveLength(200);
    expect(kept).not.toContain("n-0");
    expect(kept).not.toContain("n-4");
    expect(kept).toContain("n-5");
    expect(await storedIds("u2")).toEqual(["other"]);
    const listed = await tables.listInboxNotifications("u1");
    expect(listed[0].id).toBe("n-204");
  });

  it("keeps the later cursor and reads unparsable data as an empty object", async () => {
    await tables.saveBackfillCursor("u1", 9000);
    await tables.saveBackfillCursor("u1", 4000);
    expect(await tables.getBackfillCursor("u1")).toBe(9000);
    await tables.saveBackfillCursor("u1", 9500);
    expect(await tables.getBackfillCursor("u1")).toBe(9500);
    expect(await tables.getBackfillCursor("nobody")).toBeNull();

    const db = await getDatabase();
    await db.execute("INSERT INTO notification_inbox (id, user_id, type, data, received_at) VALUES (?, ?, ?, ?, ?)", ["bad", "u1", "x", "{oops", 1]);
    await db.execute("INSERT INTO notification_inbox (id, user_id, type, data, received_at) VALUES (?, ?, ?, ?, ?)", ["list", "u1", "x", "[1,2]", 2]);
    const entries = await tables.listInboxNotifications("u1");
    expect(entries.map((e) => [e.id, e.data])).toEqual([["list", {}], ["bad", {}]]);
  });
});

describe("inboxStore", () => {
  it("keeps one entry when the same notification arrives twice, and leaves another user's inbox alone", async () => {
    const { inboxStore } = inbox();
    await inboxStore.getState().load("u1");
    const meta = { id: "n-1", receivedAt: 2000 };
    await inboxStore.getState().receive("u1", "membership_request", { memberName: "Ana" }, undefined, meta);
    await inboxStore.getState().receive("u1", "membership_request", { memberName: "Ana" }, undefined, meta);
    await inboxStore.getState().receive("u2", "membership_request", {}, undefined, { id: "n-2", receivedAt: 3000 });
    expect(inboxStore.getState().entries.map((e) => e.id)).toEqual(["n-1"]);
    expect(inboxStore.getState().unreadCount).toBe(1);
    expect(await storedIds("u1")).toEqual(["n-1"]);
    expect(await storedIds("u2")).toEqual([]);
  });

  it("gives a live notification without meta a new id and the arrival time", async () => {
    const { inboxStore } = inbox();
    clock = 777_000;
    await inboxStore.getState().receive("u1", "class_capacity_full", {}, undefined, null);
    const [entry] = inboxStore.getState().entries;
    expect(entry.id).toMatch(/^random-/);
    expect(entry.receivedAt).toBe(777_000);
    expect(inboxStore.getState().ownerId).toBe("u1");
  });

  it("adds nothing for a catch-up of stored notifications, yet saves its cursor", async () => {
    const { inboxStore } = inbox();
    await inboxStore.getState().backfill("u1", [{ id: "a", type: "service_booked", data: {}, receivedAt: 100 }], undefined, 100);
    await inboxStore.getState().markRead("u1", "a");
    const before = inboxStore.getState().entries;
    await inboxStore.getState().backfill("u1", [{ id: "a", type: "service_booked", data: {}, receivedAt: 100 }], undefined, 500);
    expect(inboxStore.getState().entries).toBe(before);
    expect(inboxStore.getState().unreadCount).toBe(0);
    expect(await tables.getBackfillCursor("u1")).toBe(500);
  });

  it("keeps the old cursor when storing the catch-up failed", async () => {
    await tables.saveBackfillCursor("u1", 50);
    const { inboxStore } = inbox({
      insertBackfilledInboxNotifications: async () => {
        throw new Error("disk full");
      },
    });
    await inboxStore.getState().backfill("u1", [{ id: "a", type: "service_booked", data: {}, receivedAt: 100 }], undefined, 100);
    expect(await tables.getBackfillCursor("u1")).toBe(50);
    expect(inboxStore.getState().entries).toEqual([]);
  });

  it("undoes a live insert that finishes after a reset", async () => {
    const held = gate<void>();
    const mod = inbox({
      insertInboxNotification: async (entry) => {
        await held.promise;
        await tables.insertInboxNotification(entry);
      },
    });
    const pending = mod.inboxStore.getState().receive("u1", "membership_request", {}, undefined, { id: "late", receivedAt: 1 });
    mod.resetInbox();
    held.open();
    await pending;
    expect(mod.inboxStore.getState()).toMatchObject({ entries: [], unreadCount: 0, ownerId: null });
    expect(await storedIds("u1")).toEqual([]);
  });

  it("undoes a catch-up and its cursor when its feed stopped meanwhile", async () => {
    let current = true;
    const mod = inbox({
      saveBackfillCursor: async (userId, at) => {
        await tables.saveBackfillCursor(userId, at);
        current = false;
      },
    });
    await mod.inboxStore.getState().backfill("u1", [{ id: "b", type: "service_booked", data: {}, receivedAt: 10 }], () => current, 10);
    expect(await tables.getBackfillCursor("u1")).toBeNull();
    expect(mod.inboxStore.getState().entries.map((e) => e.id)).toEqual(["b"]);
  });

  it("merges a load with a live entry that arrived meanwhile, newest first, keeping a read mark", async () => {
    await tables.insertInboxNotification({ id: "old", userId: "u1", type: "membership_request", data: {}, receivedAt: 100 });
    await tables.markInboxNotificationRead("u1", "old", 150);
    const mod = inbox();
    await mod.inboxStore.getState().receive("u1", "membership_request", {}, undefined, { id: "new", receivedAt: 200 });
    await mod.inboxStore.getState().load("u1");
    const state = mod.inboxStore.getState();
    expect(state.entries.map((e) => [e.id, e.readAt])).toEqual([["new", null], ["old", 150]]);
    expect(state.unreadCount).toBe(1);

    clock = 999;
    await state.markAllRead("u1");
    expect(mod.inboxStore.getState().unreadCount).toBe(0);
    expect((await tables.listInboxNotifications("u1")).every((e) => e.readAt !== null)).toBe(true);
  });

  it("empties memory and both tables on wipe", async () => {
    const mod = inbox();
    await mod.inboxStore.getState().backfill("u1", [{ id: "w", type: "service_booked", data: {}, receivedAt: 10 }], undefined, 10);
    await mod.wipeInbox();
    expect(mod.inboxStore.getState().entries).toEqual([]);
    expect(await storedIds("u1")).toEqual([]);
    expect(await tables.getBackfillCursor("u1")).toBeNull();
  });
});
