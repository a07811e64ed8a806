/**
 * Pushes pending rows table by table: tombstones as deletes; rows made here, which the server may hold
 * already (another device made the same id, or an answer was lost), as inserts that leave a held row as
 * it is, plus what changed here since they were made; and rows it has as changes of the fields edited
 * here; refusals counted per row.
 */
import { changedServerFields, editedSinceMade } from "../push/changedFields";
import { classifyPushError } from "../push/errorClassification";
import { errorMessageOf } from "../errorText";
import type { LocalRow, PushTableConfig, ServerRow } from "../syncEngineTypes";
import { SyncStepAbortedError, throwIfAborted, type CycleBudget } from "./cycleBudget";
import type { EngineContext } from "./engineContext";
import { GoneParents, sortByParent } from "./goneParents";
import { goneRowReason } from "./goneRowReason";

export const DATA_ERROR_MAX_ATTEMPTS = 10;
export const PERMISSION_ERROR_MAX_ATTEMPTS = 5;

type MappedRow = { row: LocalRow; server: ServerRow; insertOnly: boolean };

function rowId(row: LocalRow): string | null {
  return typeof row.id === "string" && row.id !== "" ? row.id : null;
}

/** Rows are sent in groups of equal key sets: a batch fills absent keys with null on the server. */
function groupByKeySet(items: MappedRow[]): MappedRow[][] {
  const groups = new Map<string, MappedRow[]>();
  for (const item of items) {
    const key = `${item.insertOnly ? "insert" : "upsert"}\u0000${Object.keys(item.server).sort().join("\u0000")}`;
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  return [...groups.values()];
}

async function send(request: () => PromiseLike<{ error: unknown }>): Promise<unknown> {
  try {
    const { error } = await request();
    return error ?? null;
  } catch (error) {
    return error ?? new Error("request failed");
  }
}

/** A failing table is logged and the next one still goes; only the cycle's time-out stops the push. */
export async function pushAllTables(engine: EngineContext, budget: CycleBudget, tables: readonly PushTableConfig[]): Promise<void> {
  // Parents come before their rows in the list, so a parent found gone is known when its rows go.
  const gone = new GoneParents();
  for (const table of tables) {
    throwIfAborted(budget);
    try {
      await pushTable(engine, budget, table, gone);
    } catch (error) {
      if (error instanceof SyncStepAbortedError) throw error;
      engine.logger.error(`${engine.prefix} error pushing ${table.tableName}:`, error);
    }
  }
}

async function pushTable(engine: EngineContext, budget: CycleBudget, table: PushTableConfig, gone: GoneParents): Promise<void> {
  const rows = await engine.store.getPendingSync(table.tableName);
  if (rows.length === 0) {
    engine.hook("onPushed", table.tableName, 0);
    return;
  }
  const tombstones = rows.filter((row) => table.isDelete?.(row) === true);
  const changes = rows.filter((row) => table.isDelete?.(row) !== true && reachedServer(row));
  const { send: unreached, orphans } = await sortByParent(
    engine,
    table,
    rows.filter((row) => table.isDelete?.(row) !== true && !reachedServer(row)),
    budget.abort.signal,
  );
  for (const row of orphans) await dropGoneRow(engine, budget, table.tableName, row, String(row.id));
  const bases = unreached.length > 0 ? await madeBases(engine, table.tableName) : new Map<string, LocalRow>();
  const upserts: LocalRow[] = [];
  const asMade: LocalRow[] = [];
  const made: MadeRow[] = [];
  for (const row of unreached) {
    const id = rowId(row);
    const base = id === null ? undefined : bases.get(id);
    if (!base) upserts.push(row);
    else if (isAsMade(table, row, base)) asMade.push(row);
    else made.push({ row, base });
  }
  if (tombstones.length > 0) await pushTombstones(engine, budget, table.tableName, tombstones);
  if (upserts.length > 0) await pushUpserts(engine, budget, table, upserts, (row) => table.insertOnly?.(row) === true);
  // The server may hold the row already (its answer was lost): what it holds, maybe edited since, stays.
  if (asMade.length > 0) await pushUpserts(engine, budget, table, asMade, () => true);
  if (made.length > 0) await pushMadeRows(engine, budget, table, made);
  if (changes.length > 0) await pushChanges(engine, budget, table, changes, gone);
}

type MadeRow = { row: LocalRow; base: LocalRow };

/** The values each row made here was made with, kept until the server has had the row. */
async function madeBases(engine: EngineContext, tableName: string): Promise<Map<string, LocalRow>> {
  if (!engine.store.readPushBases) return new Map();
  try {
    return await engine.store.readPushBases(tableName);
  } catch (error) {
    // Sending whole rows is what the push did before bases were kept.
    engine.logger.error(`${engine.prefix} could not read the bases of ${tableName}:`, error);
    return new Map();
  }
}

/** The row with the fields its parent's dropped change had carried to it back at the server's values. */
async function withoutCarriedChange(engine: EngineContext, tableName: string, row: LocalRow, base: LocalRow, fields: string[]): Promise<LocalRow> {
  if (!engine.store.restoreBaseFields) return row;
  await engine.store.restoreBaseFields(tableName, String(row.id), fields);
  const restored: LocalRow = { ...row };
  for (const field of fields) restored[field] = base[field] ?? null;
  return restored;
}

/** Unchanged since it was made; a row whose mapping fails goes the way that reports it. */
function isAsMade(table: PushTableConfig, row: LocalRow, base: LocalRow): boolean {
  try {
    return editedSinceMade(table, row, base) === null;
  } catch {
    return false;
  }
}

/** Set by an accepted push or by the pull: the server has had the row. */
function reachedServer(row: LocalRow): boolean {
  return row.synced_at !== null && row.synced_at !== undefined;
}

async function pushTombstones(engine: EngineContext, budget: CycleBudget, tableName: string, rows: LocalRow[]): Promise<void> {
  const { store, logger, prefix } = engine;
  if (!store.hardDeleteRow) {
    logger.warn(`${prefix} ${tableName} has isDelete() but localStore.hardDeleteRow is missing — skipping tombstone push`);
    return;
  }
  let deleted = 0;
  let unfinished = false;
  for (const row of rows) {
    throwIfAborted(budget);
    const id = rowId(row);
    if (id === null) {
      logger.warn(`${prefix} ${tableName} tombstone missing id, skipping`);
      continue;
    }
    const serverError = await send(() => engine.supabase.from(tableName).delete().eq("id", id).abortSignal(budget.abort.signal));
    if (serverError) {
      throwIfAborted(budget);
      unfinished = true;
      await handleRefusedRow(engine, tableName, "tombstone", row, id, serverError);
      continue;
    }
    try {
      await store.hardDeleteRow(tableName, id);
    } catch (error) {
      // The tombstone stays pending; deleting it again on the server next cycle is harmless.
      unfinished = true;
      logger.error(`${prefix} failed to remove ${tableName} ${id} after its delete:`, error);
      continue;
    }
    deleted += 1;
  }
  if (!unfinished) {
    engine.hook("onPushed", tableName, deleted);
    logger.log(`${prefix} pushed ${deleted} ${tableName} deletes`);
  }
}

async function pushUpserts(
  engine: EngineContext,
  budget: CycleBudget,
  table: PushTableConfig,
  rows: LocalRow[],
  insertOnly: (row: LocalRow) => boolean,
): Promise<void> {
  const { logger, prefix, hook } = engine;
  const mapped: MappedRow[] = [];
  for (const row of rows) {
    let server: ServerRow | null;
    try {
      server = table.mapRow(row);
    } catch (error) {
      // One damaged row stays pending without holding back the rest of its table.
      logger.warn(`${prefix} ${table.tableName} record ${String(row.id)} could not be mapped:`, errorMessageOf(error));
      hook("onPushError", table.tableName, row, error);
      continue;
    }
    if (server !== null) mapped.push({ row, server, insertOnly: insertOnly(row) });
  }
  if (mapped.length === 0) return;
  const onConflict = table.conflictTarget ?? "id";
  const tableName = table.tableName;
  for (const batch of groupByKeySet(mapped)) {
    throwIfAborted(budget);
    // Insert-only rows leave a server row of the same id as it is.
    const ignoreDuplicates = batch[0].insertOnly;
    const batchError = await send(() =>
      engine.supabase
        .from(tableName)
        .upsert(batch.map((item) => item.server), { onConflict, ignoreDuplicates })
        .abortSignal(budget.abort.signal),
    );
    if (!batchError) {
      for (const item of batch) await clearPushedRow(engine, tableName, item.row);
      hook("onPushed", tableName, batch.length);
      logger.log(`${prefix} pushed ${batch.length} ${tableName} records`);
      continue;
    }
    throwIfAborted(budget);
    logger.warn(`${prefix} batch upsert ${tableName} failed, falling back to per-row:`, errorMessageOf(batchError));
    for (const item of batch) {
      throwIfAborted(budget);
      const rowError = await send(() =>
        engine.supabase.from(tableName).upsert([item.server], { onConflict, ignoreDuplicates }).abortSignal(budget.abort.signal),
      );
      if (!rowError) {
        await clearPushedRow(engine, tableName, item.row);
        continue;
      }
      throwIfAborted(budget);
      await handleRefusedRow(engine, tableName, "record", item.row, rowId(item.row) ?? String(item.row.id), rowError);
    }
  }
}

async function readBase(engine: EngineContext, tableName: string, id: string): Promise<LocalRow | null> {
  if (!engine.store.readPushBase) return null;
  try {
    return await engine.store.readPushBase(tableName, id);
  } catch (error) {
    // Sending every field is what the push did before bases were kept.
    engine.logger.error(`${engine.prefix} could not read the base of ${tableName} ${id}:`, error);
    return null;
  }
}

/**
 * One change per row, by id, answered with the row: an upsert would bring a row deleted on the server
 * back, and a whole row would write back fields another device changed since.
 */
async function pushChanges(
  engine: EngineContext,
  budget: CycleBudget,
  table: PushTableConfig,
  rows: LocalRow[],
  gone: GoneParents,
): Promise<void> {
  const { logger, prefix, hook } = engine;
  const tableName = table.tableName;
  let pushed = 0;
  let unfinished = false;
  for (const row of rows) {
    throwIfAborted(budget);
    const id = rowId(row);
    if (id === null) {
      logger.warn(`${prefix} ${tableName} record missing id, skipping`);
      continue;
    }
    let fields: ServerRow | null;
    let sentRow = row;
    try {
      const base = await readBase(engine, tableName, id);
      const carried = table.parent && base ? gone.carriedFields(table.parent, row) : [];
      if (base && carried.length > 0) {
        sentRow = await withoutCarriedChange(engine, tableName, row, base, carried);
        fields = editedSinceMade(table, sentRow, base);
        // Nothing but its parent's dropped change: the row is as the server has it.
        if (fields === null) {
          if (await clearPushedRow(engine, tableName, sentRow)) pushed += 1;
          continue;
        }
      } else {
        fields = changedServerFields(table, row, base);
      }
    } catch (error) {
      logger.warn(`${prefix} ${tableName} record ${id} could not be mapped:`, errorMessageOf(error));
      hook("onPushError", tableName, row, error);
      unfinished = true;
      continue;
    }
    if (fields === null) continue;
    const sent = await sendChange(engine, budget, tableName, sentRow, id, fields);
    if (sent === "gone") gone.record(tableName, id, Object.keys(fields));
    if (sent === "refused") unfinished = true;
    if (sent !== "applied") continue;
    if (await clearPushedRow(engine, tableName, sentRow)) pushed += 1;
  }
  if (pushed > 0 || !unfinished) {
    hook("onPushed", tableName, pushed);
    logger.log(`${prefix} pushed ${pushed} ${tableName} changes`);
  }
}

/**
 * A row made here and changed since: its made values go in only where the server has no such row, and
 * what changed here since goes as a change, so edits made elsewhere in between stand.
 */
async function pushMadeRows(engine: EngineContext, budget: CycleBudget, table: PushTableConfig, items: MadeRow[]): Promise<void> {
  const { logger, prefix, hook } = engine;
  const tableName = table.tableName;
  const onConflict = table.conflictTarget ?? "id";
  let pushed = 0;
  let unfinished = false;
  for (const { row, base } of items) {
    throwIfAborted(budget);
    const id = rowId(row) as string;
    let first: ServerRow | null;
    let change: ServerRow | null;
    try {
      first = table.mapRow(base);
      change = editedSinceMade(table, row, base);
    } catch (error) {
      logger.warn(`${prefix} ${tableName} record ${id} could not be mapped:`, errorMessageOf(error));
      hook("onPushError", tableName, row, error);
      unfinished = true;
      continue;
    }
    if (first === null) continue;
    const made = first;
    const insertError = await send(() =>
      engine.supabase.from(tableName).upsert([made], { onConflict, ignoreDuplicates: true }).abortSignal(budget.abort.signal),
    );
    if (insertError) {
      throwIfAborted(budget);
      unfinished = true;
      await handleRefusedRow(engine, tableName, "record", row, id, insertError);
      continue;
    }
    const sent = change === null ? "applied" : await sendChange(engine, budget, tableName, row, id, change);
    if (sent === "refused") unfinished = true;
    if (sent !== "applied") continue;
    if (await clearPushedRow(engine, tableName, row)) pushed += 1;
  }
  if (pushed > 0 || !unfinished) {
    hook("onPushed", tableName, pushed);
    logger.log(`${prefix} pushed ${pushed} ${tableName} records made here`);
  }
}

/** A change of the server's row by id; a row no longer there is dropped here. */
async function sendChange(
  engine: EngineContext,
  budget: CycleBudget,
  tableName: string,
  row: LocalRow,
  id: string,
  fields: ServerRow,
): Promise<"applied" | "refused" | "gone"> {
  let found: unknown[] = [];
  const serverError = await send(async () => {
    const answer = await engine.supabase.from(tableName).update(fields).eq("id", id).select("id").abortSignal(budget.abort.signal);
    found = Array.isArray(answer.data) ? answer.data : [];
    return answer;
  });
  if (serverError) {
    throwIfAborted(budget);
    await handleRefusedRow(engine, tableName, "record", row, id, serverError);
    return "refused";
  }
  if (found.length === 0) {
    await dropGoneRow(engine, budget, tableName, row, id);
    return "gone";
  }
  return "applied";
}

async function dropGoneRow(engine: EngineContext, budget: CycleBudget, tableName: string, row: LocalRow, id: string): Promise<void> {
  const { store, logger, prefix, hook } = engine;
  logger.warn(`${prefix} ${tableName} ${id} is gone on the server; dropping the local change`);
  const reason = store.dropGoneRow ? await goneRowReason(engine, tableName, row, budget.abort.signal) : "removed";
  // A reason cut short by the cycle's end is asked again next cycle, the row still pending.
  throwIfAborted(budget);
  try {
    if (store.dropGoneRow) await store.dropGoneRow(tableName, id, reason);
    else if (store.hardDeleteRow) await store.hardDeleteRow(tableName, id);
    else return;
  } catch (error) {
    // Still pending: the next cycle finds it gone again.
    logger.error(`${prefix} failed to drop ${tableName} ${id} after the server lost it:`, error);
    return;
  }
  hook("onRowGoneOnServer", tableName, row);
}

/** Answers whether the row stopped being pending. */
async function clearPushedRow(engine: EngineContext, tableName: string, row: LocalRow): Promise<boolean> {
  const { store, logger, prefix } = engine;
  const id = rowId(row) ?? String(row.id);
  if (!store.clearPendingSyncIfUnchanged) {
    await store.clearPendingSync(tableName, id);
    return true;
  }
  let cleared: boolean;
  try {
    cleared = await store.clearPendingSyncIfUnchanged(tableName, row);
  } catch (error) {
    // Staying pending only costs sending the same values again.
    logger.error(`${prefix} failed to clear ${tableName} ${id} after push:`, error);
    return false;
  }
  if (cleared) return true;
  logger.log(`${prefix} ${tableName} ${id} changed while its push was in flight; staying pending`);
  try {
    await store.keepPushedValues?.(tableName, row);
  } catch (error) {
    // The next push then sends these fields again, with the same values.
    logger.error(`${prefix} failed to keep the pushed values of ${tableName} ${id}:`, error);
  }
  return false;
}

async function handleRefusedRow(
  engine: EngineContext,
  tableName: string,
  kind: "record" | "tombstone",
  row: LocalRow,
  id: string,
  serverError: unknown,
): Promise<void> {
  const { store, logger, prefix, hook } = engine;
  const message = errorMessageOf(serverError);
  if (!store.markRowAttempt || !store.deadLetterRow) {
    logger.warn(`${prefix} ${tableName} ${kind} ${id} failed:`, message);
    hook("onPushError", tableName, row, serverError);
    return;
  }
  const errorKind = classifyPushError(serverError);
  if (errorKind === "uncounted") {
    logger.warn(`${prefix} ${tableName} ${kind} ${id} failed (not counted, will retry):`, message);
    hook("onPushError", tableName, row, serverError);
    return;
  }
  const limit = errorKind === "data" ? DATA_ERROR_MAX_ATTEMPTS : PERMISSION_ERROR_MAX_ATTEMPTS;
  let attempts: number;
  try {
    attempts = await store.markRowAttempt(tableName, id);
  } catch (error) {
    logger.error(`${prefix} failed to record push attempt for ${tableName} ${id}:`, error);
    hook("onPushError", tableName, row, serverError);
    return;
  }
  if (attempts < limit) {
    logger.warn(`${prefix} ${tableName} ${kind} ${id} rejected (attempt ${attempts}/${limit}):`, message);
    hook("onPushError", tableName, row, serverError);
    return;
  }
  logger.warn(`${prefix} ${tableName} ${kind} ${id} exhausted ${limit} attempts, dead-lettering:`, message);
  try {
    await store.deadLetterRow(tableName, id, serverError);
  } catch (error) {
    logger.error(`${prefix} failed to dead-letter ${tableName} ${id}:`, error);
    hook("onPushError", tableName, row, serverError);
    return;
  }
  hook("onRowDeadLetter", tableName, row, serverError);
}
