import { asDataObject, type NotificationData } from "./types";

/** Oldest creation time a catch-up asks for, counted back from now. */
export const BACKFILL_WINDOW_MS = 30 * 24 * 60 * 60 * 1000;
/** How far before the stored cursor a catch-up starts again. */
export const BACKFILL_OVERLAP_MS = 300_000;
/** Rows per catch-up pass, newest first. */
export const BACKFILL_LIMIT = 200;

export function backfillSince(cursor: number | null | undefined, now: number): number {
  const windowStart = now - BACKFILL_WINDOW_MS;
  if (cursor === null || cursor === undefined) return windowStart;
  return Math.max(cursor - BACKFILL_OVERLAP_MS, windowStart);
}

function instant(value: unknown): number | null {
  if (typeof value !== "string") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

export interface PayloadMeta {
  id: string;
  receivedAt: number;
}

export function parsePayloadMeta(payload: unknown): PayloadMeta | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { id, created_at } = payload as Record<string, unknown>;
  const at = instant(created_at);
  return typeof id === "string" && id !== "" && at !== null ? { id, receivedAt: at } : null;
}

export interface ParsedNotificationRow {
  id: string;
  type: string;
  data: NotificationData;
  receivedAt: number;
}

export function parseNotificationRow(row: unknown): ParsedNotificationRow | null {
  if (typeof row !== "object" || row === null || Array.isArray(row)) return null;
  const { id, type, data, created_at } = row as Record<string, unknown>;
  const at = instant(created_at);
  if (typeof id !== "string" || id === "" || typeof type !== "string" || at === null) return null;
  return { id, type, data: asDataObject(data), receivedAt: at };
}
