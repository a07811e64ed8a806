/**
 * Rows made from a parent record that another device removed from the server: a row made here under
 * it is not created there, and what a dropped change of the parent carried to its rows is not sent.
 */
import type { LocalRow, PushParent, PushTableConfig } from "../syncEngineTypes";
import type { EngineContext } from "./engineContext";

const ID_CHUNK = 100;

/** Per push: the parents found gone on the server, each with the fields its dropped change had changed. */
export class GoneParents {
  private readonly byTable = new Map<string, Map<string, ReadonlySet<string>>>();

  record(table: string, id: string, changedFields: Iterable<string>): void {
    let rows = this.byTable.get(table);
    if (!rows) this.byTable.set(table, (rows = new Map()));
    rows.set(id, new Set(changedFields));
  }

  /** The row's fields that only carried its gone parent's change; none when its parent is not gone. */
  carriedFields(parent: PushParent, row: LocalRow): string[] {
    const parentId = row[parent.column];
    const changed = typeof parentId === "string" ? this.byTable.get(parent.table)?.get(parentId) : undefined;
    if (!changed) return [];
    return Object.entries(parent.carries)
      .filter(([, parentField]) => changed.has(parentField))
      .map(([field]) => field);
  }
}

function parentIdOf(parent: PushParent, row: LocalRow): string | null {
  const id = row[parent.column];
  return typeof id === "string" && id !== "" ? id : null;
}

async function serverHas(engine: EngineContext, table: string, ids: string[], signal: AbortSignal): Promise<Set<string>> {
  const found = new Set<string>();
  for (let start = 0; start < ids.length; start += ID_CHUNK) {
    const chunk = ids.slice(start, start + ID_CHUNK);
    const { data, error } = await engine.supabase.from(table).select("id").in("id", chunk).abortSignal(signal);
    if (error) throw error;
    for (const row of (data ?? []) as { id: unknown }[]) if (typeof row.id === "string") found.add(row.id);
  }
  return found;
}

/**
 * Splits rows made here by their parent: `orphans` were made under a parent the server no longer
 * has and that this device is not about to send; `held` wait, as their parent's state could not be read.
 */
export async function sortByParent(
  engine: EngineContext,
  table: PushTableConfig,
  rows: LocalRow[],
  signal: AbortSignal,
): Promise<{ send: LocalRow[]; orphans: LocalRow[]; held: LocalRow[] }> {
  const parent = table.parent;
  const ids = parent ? [...new Set(rows.map((row) => parentIdOf(parent, row)).filter((id): id is string => id !== null))] : [];
  if (!parent || ids.length === 0) return { send: rows, orphans: [], held: [] };
  let present: Set<string>;
  let pendingHere: Set<string>;
  try {
    present = await serverHas(engine, parent.table, ids, signal);
    const missing = ids.filter((id) => !present.has(id));
    pendingHere = missing.length === 0 ? new Set() : new Set((await engine.store.getPendingSync(parent.table)).map((row) => String(row.id)));
  } catch (error) {
    if (signal.aborted) throw error;
    engine.logger.warn(`${engine.prefix} could not read the ${parent.table} of new ${table.tableName}; they wait`, error);
    return { send: rows.filter((row) => parentIdOf(parent, row) === null), orphans: [], held: rows.filter((row) => parentIdOf(parent, row) !== null) };
  }
  const send: LocalRow[] = [];
  const orphans: LocalRow[] = [];
  for (const row of rows) {
    const id = parentIdOf(parent, row);
    // A parent still to be sent from here is not gone: its row follows it.
    if (id === null || present.has(id) || pendingHere.has(id)) send.push(row);
    else orphans.push(row);
  }
  return { send, orphans, held: [] };
}
