/** The members whose membership ends within the next seven days, soonest first. */
import type { ClientRow } from "../members/memberStore";

export const EXPIRING_WINDOW_MS = 604_800_000;

export interface ExpiringMembership {
  row: ClientRow;
  expiresAtMs: number;
}

export function expiringMemberships(rows: readonly ClientRow[], nowMs: number): ExpiringMembership[] {
  const out: ExpiringMembership[] = [];
  for (const row of rows) {
    const text = row.membership.expiresAt;
    if (!text) continue;
    const expiresAtMs = Date.parse(text);
    if (Number.isNaN(expiresAtMs)) continue;
    if (expiresAtMs >= nowMs && expiresAtMs <= nowMs + EXPIRING_WINDOW_MS) out.push({ row, expiresAtMs });
  }
  return out.sort((a, b) => a.expiresAtMs - b.expiresAtMs);
}
