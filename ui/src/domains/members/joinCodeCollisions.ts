/** A join code the server already knows (a unique violation) is given a fresh code and pushed again. */
import { and, eq } from "drizzle-orm";
import { gymInviteCodes, localDb } from "../../lib/db";
import { sqlStateOf } from "../../lib/sqlState";
import { registerPushRefusalHandler } from "../../sync/push/pushRefusals";
import type { LocalRow } from "../../sync/syncEngineTypes";
import { syncService } from "../../sync/engine/syncService";
import { randomJoinCode } from "./joinCodes";

export interface JoinCodeRenewal {
  id: string;
  code: string;
}

type RenewalListener = (renewal: JoinCodeRenewal) => void;

export interface JoinCodeRenewalDeps {
  newCode(): string;
  syncAfterWrite(): Promise<void>;
}

const listeners = new Set<RenewalListener>();

/** The dialog still showing a renewed code follows it. */
export function subscribeJoinCodeRenewals(listener: RenewalListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Answers the renewal, or null when the refusal was not a collision or the row has moved on. */
export async function renewCollidedJoinCode(
  row: LocalRow,
  error: unknown,
  deps: JoinCodeRenewalDeps = { newCode: () => randomJoinCode(), syncAfterWrite: () => syncService.syncAfterWrite() },
): Promise<JoinCodeRenewal | null> {
  if (sqlStateOf(error) !== "23505" || typeof row.id !== "string" || typeof row.code !== "string") return null;
  let code = deps.newCode();
  while (code === row.code) code = deps.newCode();
  const renewed = await localDb
    .update(gymInviteCodes)
    .set({ code })
    .where(and(eq(gymInviteCodes.id, row.id), eq(gymInviteCodes.code, row.code), eq(gymInviteCodes.pendingSync, true)))
    .returning({ id: gymInviteCodes.id });
  if (renewed.length === 0) return null;
  const renewal = { id: row.id, code };
  for (const listener of [...listeners]) {
    try {
      listener(renewal);
    } catch (failure) {
      console.error("[clientStore] join code renewal listener threw:", failure);
    }
  }
  deps.syncAfterWrite().catch((failure: unknown) => console.warn("[clientStore] background sync failed:", failure));
  return renewal;
}

registerPushRefusalHandler("gym_invite_codes", (row, error) => {
  renewCollidedJoinCode(row, error).catch((failure: unknown) => console.error("[clientStore] join code renewal failed:", failure));
});
