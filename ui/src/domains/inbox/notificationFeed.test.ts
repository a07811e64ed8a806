import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { ScriptedBackend, gate, scriptedClient, until } from "../../../test/scriptedBackend";
import { createI18n } from "../../i18n";
import { initializeDatabase } from "../../lib/db";
import { supabaseFeedBackend, type FeedBackend } from "./feedBackend";
import { BACKFILL_OVERLAP_MS, BACKFILL_WINDOW_MS, backfillSince, parseNotificationRow, parsePayloadMeta } from "./feedRows";
import { createInboxStore } from "./inboxStore";
import * as tables from "./inboxTables";
import { createNotificationFeed, notificationFeedUserId } from "./notificationFeed";
import type { RenderedNotification } from "./types";

useFreshLocalDatabase();
beforeAll(async () => {
  await initializeDatabase();
});

const NOW = Date.parse("2026-05-01T12:00:00Z");
const i18n = createI18n("en");

interface FakeChannel {
  name: string;
  deliver(payload: unknown): void;
  status(status: string): void;
}

class FakeRealtime {
  readonly log: string[] = [];
  readonly channels: FakeChannel[] = [];
  fetches: { userId: string; sinceIso: string; limit: number }[] = [];
  rows: unknown[] = [];
  fetchGate: Promise<void> | null = null;

  backend(): FeedBackend {
    return {
      refreshRealtimeAuth: async () => undefined,
      subscribe: (name, onNotification, onStatus) => {
        const channel = { name, deliver: onNotification, status: onStatus };
        this.log.push(`subscribe ${name}`);
        this.channels.push(channel);
        return channel;
      },
      removeChannel: async (channel) => {
        this.log.push(`remove ${(channel as FakeChannel).name}`);
      },
      fetchNotifications: async (userId, sinceIso, limit) => {
        this.fetches.push({ userId, sinceIso, limit });
        if (this.fetchGate) await this.fetchGate;
        return { data: this.rows, error: null };
      },
    };
  }
}

function setup() {
  const realtime = new FakeRealtime();
  let ids = 0;
  const inbox = createInboxStore({ tables, now: () => NOW, newId: () => `random-${++ids}` });
  const raised: RenderedNotification[] = [];
  const syncs: number[] = [];
  const feed = createNotificationFeed({
    backend: realtime.backend(),
    inbox: inbox.inboxStore,
    translation: () => ({ t: (key, options) => i18n.t(key, options) as string, language: "en" }),
    showOsNotification: async (notification) => {
      raised.push(notification);
    },
    now: () => NOW,
    syncMirror: async (changedAt) => {
      syncs.push(changedAt);
    },
  });
  return { realtime, inbox, raised, feed, syncs };
}

const row = (id: string, type: string, createdAt: string, data: unknown = {}) => ({ id, type, data, created_at: createdAt });

beforeEach(async () => {
  await tables.wipeInboxTables();
});

describe("feed lifecycle", () => {
  it("keeps one channel per user and removes the first before subscribing another user's", async () => {
    const { realtime, feed } = setup();
    feed.startNotificationFeed("u1");
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    feed.startNotificationFeed("u2");
    await until(() => expect(realtime.channels).toHaveLength(2));
    expect(realtime.log).toEqual(["subscribe user:u1", "remove user:u1", "subscribe user:u2"]);
    expect(feed.startNotificationFeed(null)).toBeUndefined();
    feed.stopNotificationFeed();
    expect(realtime.log.at(-1)).toBe("remove user:u2");
  });

  it("drops messages of a stopped feed", async () => {
    const { realtime, feed, inbox, raised } = setup();
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    feed.stopNotificationFeed();
    realtime.channels[0].deliver(row("n1", "membership_request", "2026-05-01T11:00:00Z"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(inbox.inboxStore.getState().entries).toEqual([]);
    expect(raised).toEqual([]);
  });
});

describe("live messages", () => {
  it.each([
    ["membership_request", 1],
    ["staff_invite_accepted", 1],
    ["class_capacity_full", 1],
    ["service_booked", 1],
    ["service_cancelled", 1],
    ["finance_weekly_summary", 0],
  ])("after a %s notification starts %i sync(s)", async (type, count) => {
    const { realtime, feed, inbox, syncs } = setup();
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].deliver(row("n1", type, "2026-05-01T11:00:00Z", { memberName: "Ana", gymName: "Den" }));
    await until(() => expect(inbox.inboxStore.getState().entries).toHaveLength(1));
    expect(syncs).toEqual(count === 0 ? [] : [NOW]);
  });

  it("starts one sync when the catch-up brings notifications of changed rows", async () => {
    const { realtime, feed, inbox, syncs } = setup();
    realtime.rows = [
      row("a", "membership_request", "2026-05-01T11:00:00Z", { memberName: "Ana", gymName: "Den" }),
      row("b", "service_booked", "2026-05-01T11:01:00Z", {}),
    ];
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].status("SUBSCRIBED");
    await until(() => expect(inbox.inboxStore.getState().entries).toHaveLength(2));
    // Asked as of the newest change, so a cycle that began after it is not run again.
    await until(() => expect(syncs).toEqual([Date.parse("2026-05-01T11:01:00Z")]));
  });

  it("raises a desktop notification once for a notification delivered twice", async () => {
    const { realtime, feed, inbox, raised } = setup();
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    const message = row("n1", "membership_request", "2026-05-01T11:00:00Z", { memberName: "Ana", gymName: "Den" });
    realtime.channels[0].deliver(message);
    realtime.channels[0].deliver(message);
    await until(() => expect(inbox.inboxStore.getState().entries).toHaveLength(1));
    expect(raised).toEqual([{ title: "New membership request", body: "Ana wants to join Den" }]);
  });

  it("ignores unknown types and payloads without a text type", async () => {
    const { realtime, feed, inbox, raised } = setup();
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].deliver(row("x", "chat_message", "2026-05-01T11:00:00Z"));
    realtime.channels[0].deliver({ id: "y", type: 5 });
    realtime.channels[0].deliver("noise");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(inbox.inboxStore.getState().entries).toEqual([]);
    expect(raised).toEqual([]);
  });

  it("stores a payload without id under a new id, and its caught-up copy again under the server id", async () => {
    const { realtime, feed, inbox, raised } = setup();
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].deliver({ type: "class_capacity_full", data: { className: "Spin" } });
    await until(() => expect(inbox.inboxStore.getState().entries).toHaveLength(1));
    expect(inbox.inboxStore.getState().entries[0]).toMatchObject({ id: "random-1", receivedAt: NOW });

    realtime.rows = [row("server-1", "class_capacity_full", "2026-05-01T11:59:00Z", { className: "Spin" })];
    realtime.channels[0].status("SUBSCRIBED");
    await until(() => expect(inbox.inboxStore.getState().entries).toHaveLength(2));
    expect(raised).toHaveLength(1);
  });
});

describe("catch-up", () => {
  it("stores renderable rows oldest first, raises nothing, and moves the cursor to the newest row of any type", async () => {
    const { realtime, feed, inbox, raised } = setup();
    realtime.rows = [
      row("c", "chat_message", "2026-05-01T11:30:00Z"),
      row("b", "service_booked", "2026-05-01T11:00:00Z"),
      row("a", "membership_request", "2026-04-30T09:00:00Z"),
      { id: "", type: "service_booked", created_at: "2026-05-01T11:40:00Z" },
      row("bad-date", "service_booked", "yesterday"),
    ];
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].status("SUBSCRIBED");
    await until(async () => expect(await tables.getBackfillCursor("u1")).toBe(Date.parse("2026-05-01T11:30:00Z")));
    expect(inbox.inboxStore.getState().entries.map((e) => e.id)).toEqual(["b", "a"]);
    expect((await tables.listInboxNotifications("u1")).map((e) => e.id)).toEqual(["b", "a"]);
    expect(raised).toEqual([]);
    expect(realtime.fetches[0]).toEqual({ userId: "u1", sinceIso: new Date(NOW - BACKFILL_WINDOW_MS).toISOString(), limit: 200 });
  });

  it("advances the cursor when every row is of an unknown type, storing nothing", async () => {
    const { realtime, feed } = setup();
    realtime.rows = [row("c", "chat_message", "2026-05-01T11:30:00Z")];
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    realtime.channels[0].status("SUBSCRIBED");
    await until(async () => expect(await tables.getBackfillCursor("u1")).toBe(Date.parse("2026-05-01T11:30:00Z")));
    expect(await tables.listInboxNotifications("u1")).toEqual([]);
  });

  it("coalesces reconnects during a pass into exactly one further pass", async () => {
    const { realtime, feed } = setup();
    const held = gate<void>();
    realtime.fetchGate = held.promise;
    feed.startNotificationFeed("u1");
    await until(() => expect(realtime.channels).toHaveLength(1));
    const channel = realtime.channels[0];
    channel.status("SUBSCRIBED");
    await until(() => expect(realtime.fetches).toHaveLength(1));
    channel.status("SUBSCRIBED");
    channel.status("SUBSCRIBED");
    channel.status("CHANNEL_ERROR");
    held.open();
    await until(() => expect(realtime.fetches).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(realtime.fetches).toHaveLength(2);
  });
});

describe("catch-up request", () => {
  it("asks the notifications table for the user's rows since the cursor minus the overlap, newest first", async () => {
    const backend = new ScriptedBackend();
    backend.on((r) => r.path === "/rest/v1/notifications", () => ({ status: 200, body: [] }));
    const feedBackend = supabaseFeedBackend(scriptedClient(backend));
    const since = new Date(backfillSince(NOW - 60_000, NOW)).toISOString();
    await feedBackend.fetchNotifications("u1", since, 200);
    const [request] = backend.requests;
    expect(request.method).toBe("GET");
    expect(Object.fromEntries(request.query)).toEqual({
      select: "id,type,data,created_at",
      profile_id: "eq.u1",
      created_at: `gte.${new Date(NOW - 60_000 - BACKFILL_OVERLAP_MS).toISOString()}`,
      order: "created_at.desc",
      limit: "200",
    });
  });
});

describe("feed helpers", () => {
  it.each([
    [null, NOW - BACKFILL_WINDOW_MS],
    [NOW - 1000, NOW - 1000 - BACKFILL_OVERLAP_MS],
    [NOW - BACKFILL_WINDOW_MS - 5, NOW - BACKFILL_WINDOW_MS],
  ])("backfillSince(%s)", (cursor, expected) => {
    expect(backfillSince(cursor, NOW)).toBe(expected);
  });

  it.each([
    [{ id: "a", type: "t", data: [1], created_at: "2026-05-01T00:00:00Z" }, { id: "a", type: "t", data: {}, receivedAt: Date.parse("2026-05-01T00:00:00Z") }],
    [{ id: "a", type: "t", data: { x: 1 }, created_at: "2026-05-01T00:00:00Z" }, { id: "a", type: "t", data: { x: 1 }, receivedAt: Date.parse("2026-05-01T00:00:00Z") }],
    [{ id: "", type: "t", created_at: "2026-05-01T00:00:00Z" }, null],
    [{ id: "a", type: 3, created_at: "2026-05-01T00:00:00Z" }, null],
    [{ id: "a", type: "t", created_at: "soon" }, null],
    [["a"], null],
  ])("parseNotificationRow(%j)", (input, expected) => {
    expect(parseNotificationRow(input)).toEqual(expected);
  });

  it("reads payload meta only with an id and a valid time", () => {
    expect(parsePayloadMeta({ id: "a", created_at: "2026-05-01T00:00:00Z" })).toEqual({ id: "a", receivedAt: Date.parse("2026-05-01T00:00:00Z") });
    expect(parsePayloadMeta({ created_at: "2026-05-01T00:00:00Z" })).toBeNull();
    expect(parsePayloadMeta({ id: "a", created_at: "x" })).toBeNull();
  });

  it.each([
    [true, { id: "p" }, { profileId: "p", role: "owner" }, "p"],
    [true, { id: "p" }, { profileId: "p", role: "practitioner" }, "p"],
    [true, { id: "p" }, { profileId: "p", role: "trainer" }, null],
    [true, { id: "p" }, { profileId: "q", role: "admin" }, null],
    [false, { id: "p" }, { profileId: "p", role: "admin" }, null],
    [true, null, { profileId: "p", role: "admin" }, null],
    [true, { id: "p" }, null, null],
  ])("notificationFeedUserId(%s, %j, %j)", (signedIn, profile, membership, expected) => {
    expect(notificationFeedUserId(signedIn, profile, membership)).toBe(expected);
  });
});

