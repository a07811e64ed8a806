import { createStore, useStore, type StoreApi } from "zustand";
import { randomUuid } from "../../lib/db";
import * as tables from "./inboxTables";
import type { InboxEntry } from "./inboxTables";
import { countUnread, mergeInboxEntries } from "./mergeInboxEntries";
import type { NotificationData } from "./types";
import { registerSessionInbox } from "../../session/sessionInbox";

export interface NotificationMeta {
  id: string;
  receivedAt: number;
}

export type IsCurrent = () => boolean;

export interface BackfillEntry {
  id: string;
  type: string;
  data: NotificationData;
  receivedAt: number;
}

export interface InboxState {
  entries: InboxEntry[];
  unreadCount: number;
  ownerId: string | null;
  load(userId: string): Promise<void>;
  receive(userId: string, type: string, data: NotificationData, isCurrent?: IsCurrent, meta?: NotificationMeta | null): Promise<void>;
  backfill(userId: string, entries: readonly BackfillEntry[], isCurrent?: IsCurrent, cursor?: number | null): Promise<void>;
  backfillCursor(userId: string): Promise<number | null>;
  markRead(userId: string, id: string): Promise<void>;
  markAllRead(userId: string): Promise<void>;
}

export type InboxTables = Pick<
  typeof tables,
  | "insertInboxNotification"
  | "insertBackfilledInboxNotifications"
  | "getBackfillCursor"
  | "saveBackfillCursor"
  | "deleteBackfillCursor"
  | "listInboxNotifications"
  | "deleteInboxNotification"
  | "markInboxNotificationRead"
  | "markAllInboxNotificationsRead"
  | "wipeInboxTables"
>;

export interface InboxStoreDeps {
  tables: InboxTables;
  now(): number;
  newId(): string;
}

export interface InboxModule {
  inboxStore: StoreApi<InboxState>;
  resetInbox(): void;
  wipeInbox(): Promise<void>;
}

const EMPTY = { entries: [] as InboxEntry[], unreadCount: 0, ownerId: null as string | null };

export function createInboxStore(deps: InboxStoreDeps): InboxModule {
  const db = deps.tables;
  // Bumped by every reset: work started before it drops its result and undoes what it stored.
  let epoch = 0;

  const inboxStore = createStore<InboxState>()((set, get) => {
    const setEntries = (entries: InboxEntry[]) => set({ entries, unreadCount: countUnread(entries) });

    /** Claims an empty inbox for the user; false when another user's inbox is loaded. */
    const claim = (userId: string): boolean => {
      const owner = get().ownerId;
      if (owner === null) set({ ownerId: userId });
      return owner === null || owner === userId;
    };

    const removeLate = async (userId: string, ids: readonly string[]) => {
      for (const id of ids) {
        try {
          await db.deleteInboxNotification(userId, id);
        } catch (error) {
          console.error("[inbox] could not remove a late notification:", error);
        }
      }
    };

    return {
      ...EMPTY,

      async load(userId) {
        const started = epoch;
        if (get().ownerId !== userId) set({ ...EMPTY, ownerId: userId });
        const rows = await db.listInboxNotifications(userId);
        if (epoch !== started || get().ownerId !== userId) return;
        setEntries(mergeInboxEntries(rows, get().entries));
      },

      async receive(userId, type, data, isCurrent, meta) {
        if (isCurrent && !isCurrent()) return;
        if (!claim(userId)) return;
        const started = epoch;
        const entry: InboxEntry = {
          id: meta?.id ?? deps.newId(),
          type,
          data,
          receivedAt: meta?.receivedAt ?? deps.now(),
          readAt: null,
        };
        let stored = false;
        try {
          await db.insertInboxNotification({ id: entry.id, userId, type, data, receivedAt: entry.receivedAt });
          stored = true;
        } catch (error) {
          console.error("[inbox] could not persist notification:", error);
        }
        if (epoch !== started || get().ownerId !== userId || (isCurrent && !isCurrent())) {
          if (stored) await removeLate(userId, [entry.id]);
          return;
        }
        setEntries(mergeInboxEntries([entry], get().entries));
      },

      async backfill(userId, entries, isCurrent, cursor) {
        const hasCursor = cursor !== undefined && cursor !== null;
        if (entries.length === 0 && !hasCursor) return;
        if (isCurrent && !isCurrent()) return;
        if (!claim(userId)) return;
        const started = epoch;
        const stale = () => epoch !== started || get().ownerId !== userId || (isCurrent !== undefined && !isCurrent());

        let inserted: BackfillEntry[] = [];
        let storeFailed = false;
        if (entries.length > 0) {
          try {
            const ids = new Set(await db.insertBackfilledInboxNotifications(userId, entries));
            inserted = entries.filter((entry) => ids.has(entry.id));
          } catch (error) {
            console.error("[inbox] could not persist backfilled notifications:", error);
            storeFailed = true;
          }
        }
        if (stale()) {
          await removeLate(userId, inserted.map((entry) => entry.id));
          return;
        }
        if (inserted.length > 0) {
          const added = inserted.map((entry): InboxEntry => ({ ...entry, readAt: null }));
          setEntries(mergeInboxEntries(get().entries, added));
        }
        if (storeFailed || !hasCursor) return;
        try {
          await db.saveBackfillCursor(userId, cursor);
          if (stale()) await db.deleteBackfillCursor(userId);
        } catch (error) {
          console.error("[inbox] could not save the backfill cursor:", error);
        }
      },

      backfillCursor(userId) {
        return db.getBackfillCursor(userId);
      },

      async markRead(userId, id) {
        const started = epoch;
        const at = deps.now();
        try {
          await db.markInboxNotificationRead(userId, id, at);
        } catch (error) {
          console.error("[inbox] could not mark notification read:", error);
          return;
        }
        if (epoch !== started) return;
        setEntries(get().entries.map((entry) => (entry.id === id && entry.readAt === null ? { ...entry, readAt: at } : entry)));
      },

      async markAllRead(userId) {
        const started = epoch;
        const at = deps.now();
        try {
          await db.markAllInboxNotificationsRead(userId, at);
        } catch (error) {
          console.error("[inbox] could not mark notifications read:", error);
          return;
        }
        if (epoch !== started) return;
        setEntries(get().entries.map((entry) => (entry.readAt === null ? { ...entry, readAt: at } : entry)));
      },
    };
  });

  const resetInbox = () => {
    epoch += 1;
    inboxStore.setState({ ...EMPTY });
  };

  const wipeInbox = async () => {
    resetInbox();
    try {
      await db.wipeInboxTables();
    } catch (error) {
      console.error("[auth] could not wipe the notification inbox:", error);
    }
  };

  return { inboxStore, resetInbox, wipeInbox };
}

const inboxModule = createInboxStore({ tables, now: () => Date.now(), newId: randomUuid });

export const inboxStore = inboxModule.inboxStore;
export const resetInbox = inboxModule.resetInbox;
export const wipeInbox = inboxModule.wipeInbox;

registerSessionInbox({ resetInbox, wipeInbox });

export function useInboxStore<T>(selector: (state: InboxState) => T): T {
  return useStore(inboxStore, selector);
}
