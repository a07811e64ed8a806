import type { StoreApi } from "zustand";
import { backendClient } from "../../backend/backendClient";
import type { Membership, Profile } from "../../backend/mappers";
import { STAFF_ROLES } from "../../lib/rolePolicy";
import { i18n } from "../../i18n";
import { showOsNotification } from "./desktopNotification";
import { supabaseFeedBackend, type FeedBackend, type FeedChannel } from "./feedBackend";
import { BACKFILL_LIMIT, backfillSince, parseNotificationRow, parsePayloadMeta } from "./feedRows";
import { inboxStore, type InboxState } from "./inboxStore";
import { renderNotification, type Translate } from "./renderNotification";
import { syncService } from "../../sync/engine/syncService";
import { asDataObject, namesMirrorChange, type RenderedNotification } from "./types";

interface Feed {
  userId: string;
  cancelled: boolean;
  channel: FeedChannel | null;
  backfilling: boolean;
  backfillAgain: boolean;
}

export interface FeedDeps {
  backend: FeedBackend;
  inbox: StoreApi<InboxState>;
  /** The translator of the UI language current at the moment of the call. */
  translation(): { t: Translate; language: string };
  showOsNotification(notification: RenderedNotification): Promise<void>;
  now(): number;
  /** Starts a sync, so that the rows a notification announces (changed at `changedAt`) reach the screens. */
  syncMirror?(changedAt: number): Promise<void>;
}

/** Ids of live notifications already raised on the desktop, so a repeated delivery stays silent. */
const RAISED_MEMORY = 200;

export function notificationFeedUserId(
  signedIn: boolean,
  profile: Pick<Profile, "id"> | null | undefined,
  membership: Pick<Membership, "profileId" | "role"> | null | undefined,
): string | null {
  if (!signedIn || !profile || !membership || membership.profileId !== profile.id) return null;
  return (STAFF_ROLES as readonly string[]).includes(membership.role) ? profile.id : null;
}

export function createNotificationFeed(deps: FeedDeps) {
  let slot: Feed | null = null;
  const raised: string[] = [];

  const isCurrent = (feed: Feed) => slot === feed && !feed.cancelled;

  function firstRaise(id: string): boolean {
    if (raised.includes(id)) return false;
    raised.push(id);
    if (raised.length > RAISED_MEMORY) raised.shift();
    return true;
  }

  function stopNotificationFeed(): void {
    const feed = slot;
    if (!feed) return;
    slot = null;
    feed.cancelled = true;
    if (feed.channel !== null) {
      deps.backend.removeChannel(feed.channel).catch(() => undefined);
      feed.channel = null;
    }
  }

  /** `changes`: the notifications' types with when each was made. */
  function syncFor(changes: readonly { type: string; receivedAt: number }[]): void {
    const announcing = changes.filter((change) => namesMirrorChange(change.type));
    if (!deps.syncMirror || announcing.length === 0) return;
    const changedAt = Math.max(...announcing.map((change) => change.receivedAt));
    deps.syncMirror(changedAt).catch((error: unknown) => console.warn("[inbox] sync after a notification failed:", error));
  }

  function handleFeedMessage(feed: Feed, payload: unknown): void {
    if (!isCurrent(feed)) return;
    if (typeof payload !== "object" || payload === null) return;
    const { type, data } = payload as Record<string, unknown>;
    if (typeof type !== "string") return;
    const { t, language } = deps.translation();
    const rendered = renderNotification(type, data, t, language);
    if (rendered === null) return;
    const meta = parsePayloadMeta(payload);
    deps.inbox
      .getState()
      .receive(feed.userId, type, asDataObject(data), () => isCurrent(feed), meta)
      .catch(() => undefined);
    if (meta === null || firstRaise(meta.id)) void deps.showOsNotification(rendered);
    syncFor([{ type, receivedAt: deps.now() }]);
  }

  async function backfillNotifications(feed: Feed): Promise<void> {
    try {
      const inbox = deps.inbox.getState();
      const cursor = await inbox.backfillCursor(feed.userId);
      if (!isCurrent(feed)) return;
      const since = backfillSince(cursor, deps.now());
      const { data, error } = await deps.backend.fetchNotifications(feed.userId, new Date(since).toISOString(), BACKFILL_LIMIT);
      if (!isCurrent(feed) || error || !Array.isArray(data)) return;
      const rows = data.map(parseNotificationRow).filter((row) => row !== null);
      if (rows.length === 0) return;
      const newCursor = Math.max(...rows.map((row) => row.receivedAt));
      const { t, language } = deps.translation();
      const renderable = rows
        .filter((row) => renderNotification(row.type, row.data, t, language) !== null)
        .sort((a, b) => a.receivedAt - b.receivedAt);
      await deps.inbox.getState().backfill(feed.userId, renderable, () => isCurrent(feed), newCursor);
      if (isCurrent(feed)) syncFor(renderable);
    } catch {
      // The next "SUBSCRIBED" tries again.
    }
  }

  async function runBackfillLoop(feed: Feed): Promise<void> {
    if (feed.backfilling) {
      feed.backfillAgain = true;
      return;
    }
    feed.backfilling = true;
    try {
      do {
        feed.backfillAgain = false;
        await backfillNotifications(feed);
      } while (feed.backfillAgain && !feed.cancelled);
    } finally {
      feed.backfilling = false;
    }
  }

  async function connect(feed: Feed): Promise<void> {
    try {
      await deps.backend.refreshRealtimeAuth();
    } catch {
      // The channel join carries the session's token anyway.
    }
    if (feed.cancelled) return;
    feed.channel = deps.backend.subscribe(
      `user:${feed.userId}`,
      (payload) => handleFeedMessage(feed, payload),
      (status) => {
        if (status === "SUBSCRIBED" && isCurrent(feed)) void runBackfillLoop(feed);
      },
    );
  }

  function startNotificationFeed(userId: string | null | undefined): (() => void) | undefined {
    if (!userId) return undefined;
    if (slot && slot.userId === userId && !slot.cancelled) return stopNotificationFeed;
    stopNotificationFeed();
    const feed: Feed = { userId, cancelled: false, channel: null, backfilling: false, backfillAgain: false };
    slot = feed;
    void connect(feed);
    return stopNotificationFeed;
  }

  return { startNotificationFeed, stopNotificationFeed };
}

const defaultFeed = createNotificationFeed({
  backend: supabaseFeedBackend(backendClient),
  inbox: inboxStore,
  translation: () => ({ t: (key, options) => i18n.t(key, options) as string, language: i18n.language }),
  showOsNotification,
  now: () => Date.now(),
  // A cycle already running may have read the announced rows before they changed: ask for one that starts after.
  syncMirror: (changedAt) => syncService.syncForChange(changedAt),
});

export const startNotificationFeed = defaultFeed.startNotificationFeed;
export const stopNotificationFeed = defaultFeed.stopNotificationFeed;
