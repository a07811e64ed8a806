/** Reactions of higher floors to a pushed row the server refused, registered per table. */
import type { LocalRow } from "../syncEngineTypes";

export type PushRefusalHandler = (row: LocalRow, error: unknown) => void;

const handlers = new Map<string, PushRefusalHandler>();

export function registerPushRefusalHandler(table: string, handler: PushRefusalHandler): void {
  handlers.set(table, handler);
}

export function notifyPushRefusal(table: string, row: LocalRow, error: unknown): void {
  const handler = handlers.get(table);
  if (!handler) return;
  try {
    handler(row, error);
  } catch (failure) {
    console.error(`[gym-sync] push refusal handler for ${table} threw:`, failure);
  }
}
