import { getDatabase } from "../../lib/db";
import { asDataObject, type NotificationData } from "./types";

/** Newest entries kept per user, on disk and in memory. */
export const INBOX_CAP = 200;

export interface InboxEntry {
  id: string;
  type: string;
  data: NotificationData;
  /** Epoch milliseconds. */
  receivedAt: number;
  readAt: number | null;
}

export interface StoredInboxEntry {
  id: string;
  userId: string;
  type: string;
  data: NotificationData;
  receivedAt: number;
}

const INSERT_SQL =
  "INSERT OR IGNORE INTO notification_inbox (id, user_id, type, data, received_at) VALUES (?, ?, ?, ?, ?)";
const TRIM_SQL =
  "DELETE FROM notification_inbox WHERE user_id = ? AND id NOT IN " +
  "(SELECT id FROM notification_inbox WHERE user_id = ? ORDER BY received_at DESC, rowid DESC LIMIT ?)";

async function insertRow(entry: StoredInboxEntry): Promise<boolean> {
  const db = await getDatabase();
  const result = await db.execute(INSERT_SQL, [entry.id, entry.userId, entry.type, JSON.stringify(entry.data), entry.receivedAt]);
  return result.rowsAffected > 0;
}

async function trim(userId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute(TRIM_SQL, [userId, userId, INBOX_CAP]);
}

export async function insertInboxNotification(entry: StoredInboxEntry): Promise<void> {
  await insertRow(entry);
  try {
    await trim(entry.userId);
  } catch (error) {
    console.error("[db] could not trim the notification inbox:", error);
  }
}

/** Stores the entries in order and answers the ids that were not stored before. */
export async function insertBackfilledInboxNotifications(
  userId: string,
  entries: readonly Omit<StoredInboxEntry, "userId">[],
): Promise<string[]> {
  if (entries.length === 0) return [];
  const inserted: string[] = [];
  for (const entry of entries) {
    if (await insertRow({ ...entry, userId })) inserted.push(entry.id);
  }
  try {
    await trim(userId);
  } catch (error) {
    console.error("[db] insertBackfilledInboxNotifications: trim failed:", error);
  }
  return inserted;
}

export async function getBackfillCursor(userId: string): Promise<number | null> {
  try {
    const db = await getDatabase();
    const rows = await db.select<{ cursor_at: unknown }>(
      "SELECT cursor_at FROM notification_backfill_cursor WHERE user_id = ?",
      [userId],
    );
    const value = rows[0]?.cursor_at;
    return typeof value === "number" && Number.isFinite(value) ? value : null;
  } catch (error) {
    console.error("[db] getBackfillCursor failed:", error);
    return null;
  }
}

export async function saveBackfillCursor(userId: string, cursorAt: number): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO notification_backfill_cursor (user_id, cursor_at) VALUES (?, ?) " +
      "ON CONFLICT(user_id) DO UPDATE SET cursor_at = MAX(cursor_at, excluded.cursor_at)",
    [userId, cursorAt],
  );
}

export async function deleteBackfillCursor(userId: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM notification_backfill_cursor WHERE user_id = ?", [userId]);
}

function parseData(text: unknown): NotificationData {
  if (typeof text !== "string") return {};
  try {
    return asDataObject(JSON.parse(text));
  } catch {
    return {};
  }
}

interface InboxRow {
  id: string;
  type: string;
  data: unknown;
  received_at: number;
  read_at: number | null;
}

export async function listInboxNotifications(userId: string): Promise<InboxEntry[]> {
  try {
    const db = await getDatabase();
    const rows = await db.select<InboxRow>(
      "SELECT id, type, data, received_at, read_at FROM notification_inbox " +
        "WHERE user_id = ? ORDER BY received_at DESC, rowid DESC LIMIT ?",
      [userId, INBOX_CAP],
    );
    return rows.map((row) => ({
      id: row.id,
      type: row.type,
      data: parseData(row.data),
      receivedAt: row.received_at,
      readAt: row.read_at ?? null,
    }));
  } catch (error) {
    console.error("[db] listInboxNotifications failed:", error);
    return [];
  }
}

export async function deleteInboxNotification(userId: string, id: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM notification_inbox WHERE user_id = ? AND id = ?", [userId, id]);
}

export async function markInboxNotificationRead(userId: string, id: string, readAt: number): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "UPDATE notification_inbox SET read_at = ? WHERE user_id = ? AND id = ? AND read_at IS NULL",
    [readAt, userId, id],
  );
}

export async function markAllInboxNotificationsRead(userId: string, readAt: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE notification_inbox SET read_at = ? WHERE user_id = ? AND read_at IS NULL", [readAt, userId]);
}

export async function wipeInboxTables(): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM notification_inbox");
  await db.execute("DELETE FROM notification_backfill_cursor");
}
