/**
 * Mirror rows that queued server-function calls have written optimistically. The pull leaves them
 * alone until their call is replayed or given up, so a sync cycle that fetched the server's rows
 * before a local write never lands over it.
 */
import { textArg, type RpcArgs } from "../rpcTypes";
import { DISCARD_UNUSED_PATIENT, isServiceRpc, SERVICE_MIRROR_TABLES } from "./serviceRpc";

/** Rows of one table a call holds: all of them, or those whose `column` (the id unless named) is `value`. */
export interface RowHold {
  table: string;
  column?: string;
  value?: string;
}

function byId(table: string, id: string | null): RowHold[] {
  return id === null ? [] : [{ table, value: id }];
}

function listArg(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null) : [];
}

function idOf(item: Record<string, unknown>): string | null {
  return typeof item.id === "string" && item.id !== "" ? item.id : null;
}

/** The days, exercises and sets that an edit rewrote locally, named by the ids it sends. */
function routineTreeHolds(days: unknown): RowHold[] {
  const holds: RowHold[] = [];
  for (const day of listArg(days)) {
    holds.push(...byId("routine_days", idOf(day)));
    for (const exercise of listArg(day.exercises)) {
      holds.push(...byId("exercises", idOf(exercise)));
      for (const set of listArg(exercise.exerciseSets)) holds.push(...byId("exercise_sets", idOf(set)));
    }
  }
  return holds;
}

/** What a queued call's optimistic write changed in the mirror, read from its arguments. */
export function rowsHeldBy(fn: string, args: RpcArgs): RowHold[] {
  switch (fn) {
    case "update_routine_with_days":
      return [...byId("routines", textArg(args, "p_routine_id")), ...routineTreeHolds(args.p_days)];
    case "assign_template_to_client": {
      // The copy is new, and the client's other routines were made inactive beside it.
      const client = textArg(args, "p_client_id");
      return [
        ...byId("routines", textArg(args, "p_new_routine_id")),
        ...(client === null ? [] : [{ table: "routines", column: "client_id", value: client }]),
      ];
    }
    case DISCARD_UNUSED_PATIENT:
      // Already removed here: a pull must not bring it back before the server has removed it too.
      return byId("gym_service_patients", textArg(args, "p_patient_id"));
    case "register_dues_payment":
    case "create_dues_plan_with_first_payment":
      return [
        ...byId("gym_member_billing", textArg(args, "p_billing_id")),
        ...byId("gym_finances", textArg(args, "p_idempotency_key")),
      ];
    default:
      // A service call changes seats, sessions and packs that its arguments do not all name.
      if (isServiceRpc(fn)) {
        return [
          ...SERVICE_MIRROR_TABLES.map((table) => ({ table })),
          ...byId("gym_finances", textArg(args, "p_idempotency_key")),
        ];
      }
      // A cancelled invitation is a tombstone, which the pull never overwrites anyway.
      return [];
  }
}

interface Hold {
  rows: RowHold[];
  /** When it was taken, on `holdClock`. */
  since: number;
  /** Taken before the call is queued; only its taker releases it. */
  transient: boolean;
}

const holds = new Map<string, Hold>();
let clock = 0;

export function holdClock(): number {
  return clock;
}

function take(key: string, fn: string, args: RpcArgs, transient: boolean): void {
  clock += 1;
  holds.set(key, { rows: rowsHeldBy(fn, args), since: clock, transient });
}

/** Holds a queue entry's rows; taken before the entry is written, so no pull write can slip in between. */
export function holdRowsOfCall(entryId: string, fn: string, args: RpcArgs): void {
  take(entryId, fn, args, false);
}

export function releaseRowsOfCall(entryId: string): void {
  holds.delete(entryId);
}

/** For a store that writes its optimistic rows before queueing the call: holds them until released. */
export function holdRowsUntilQueued(fn: string, args: RpcArgs): () => void {
  const key = `transient:${clock + 1}`;
  take(key, fn, args, true);
  return () => holds.delete(key);
}

export function releaseAllRows(): void {
  holds.clear();
}

/**
 * Brings the holds in line with a read of the pending queue that began at `readStarted`: every entry
 * read is held; an entry held before the read that the read no longer found has left the queue.
 */
export function holdRowsOfQueue(entries: readonly { id: string; fn: string; args: RpcArgs }[], readStarted: number): void {
  const pending = new Set(entries.map((entry) => entry.id));
  for (const [key, hold] of holds) {
    if (!hold.transient && hold.since <= readStarted && !pending.has(key)) holds.delete(key);
  }
  for (const entry of entries) if (!holds.has(entry.id)) take(entry.id, entry.fn, entry.args, false);
}

function matches(hold: RowHold, row: Record<string, unknown>): boolean {
  if (hold.value === undefined) return true;
  return row[hold.column ?? "id"] === hold.value;
}

/** Whether a pulled row must leave the local one as it is. */
export function isRowHeld(table: string, row: Record<string, unknown>): boolean {
  for (const hold of holds.values()) {
    for (const rowHold of hold.rows) if (rowHold.table === table && matches(rowHold, row)) return true;
  }
  return false;
}

/** Whether any row of the table is held: most pulls find none, and skip the check row by row. */
export function tableHasHeldRows(table: string): boolean {
  for (const hold of holds.values()) {
    for (const rowHold of hold.rows) if (rowHold.table === table) return true;
  }
  return false;
}

export interface HeldRows {
  /** Every row of the table is held. */
  all: boolean;
  ids: string[];
}

/**
 * What a prune of the table must keep: rows held by id (new ones the server does not have yet). Rows
 * held by another column already exist on the server, so a prune may go by the server's answer.
 */
export function heldRows(table: string): HeldRows {
  const held: HeldRows = { all: false, ids: [] };
  for (const hold of holds.values()) {
    for (const rowHold of hold.rows) {
      if (rowHold.table !== table) continue;
      if (rowHold.value === undefined) held.all = true;
      else if ((rowHold.column ?? "id") === "id") held.ids.push(rowHold.value);
    }
  }
  return held;
}
