/** Bindings to the host's SQL plugin: load, execute, and selects answered as a compact table. */
import { invoke } from "./invoke";

export type SqlValue = string | number | null;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export type SqlRow = Record<string, unknown>;

/** A select's answer as the host sends it: the column names once, each row as its values in column order. */
export interface SelectTable {
  columns: string[];
  rows: unknown[][];
}

/** Opens (and on first load migrates) a database; answers the key later calls address it by. */
export function sqlLoad(db: string): Promise<string> {
  return invoke<string>("plugin:sql|load", { db });
}

export async function sqlExecute(
  db: string,
  query: string,
  values: readonly unknown[] = [],
): Promise<ExecuteResult> {
  const result = await invoke<unknown>("plugin:sql|execute", { db, query, values });
  if (
    !Array.isArray(result) ||
    result.length !== 2 ||
    typeof result[0] !== "number" ||
    typeof result[1] !== "number"
  ) {
    throw new Error(`plugin:sql|execute answered an unexpected result: ${JSON.stringify(result)}`);
  }
  return { rowsAffected: result[0], lastInsertId: result[1] };
}

function unexpectedSelect(result: unknown): Error {
  return new Error(`plugin:sql|select answered an unexpected result: ${JSON.stringify(result)?.slice(0, 200)}`);
}

/** Checks the host's answer; an absent answer is a table with no rows. */
export function readSelectTable(result: unknown): SelectTable {
  if (result === null || result === undefined) return { columns: [], rows: [] };
  if (typeof result !== "object") throw unexpectedSelect(result);
  const { columns, rows } = result as Partial<SelectTable>;
  if (!Array.isArray(columns) || !Array.isArray(rows) || columns.some((c) => typeof c !== "string")) {
    throw unexpectedSelect(result);
  }
  for (const row of rows) {
    if (!Array.isArray(row) || row.length !== columns.length) throw unexpectedSelect(result);
  }
  return { columns, rows };
}

/** Rows as value lists in the statement's column order, every column kept even when two share a name. */
export async function sqlSelectValues(
  db: string,
  query: string,
  values: readonly unknown[] = [],
): Promise<SelectTable> {
  return readSelectTable(await invoke<unknown>("plugin:sql|select", { db, query, values }));
}

/** Row objects whose key order is the statement's column order. */
export function rowObjects<T = SqlRow>({ columns, rows }: SelectTable): T[] {
  const objects = new Array<T>(rows.length);
  for (let r = 0; r < rows.length; r++) {
    const values = rows[r];
    const row: SqlRow = {};
    for (let c = 0; c < columns.length; c++) row[columns[c]] = values[c];
    objects[r] = row as T;
  }
  return objects;
}

/** Rows keep the statement's column order in their key order. */
export async function sqlSelect<T = SqlRow>(
  db: string,
  query: string,
  values: readonly unknown[] = [],
): Promise<T[]> {
  return rowObjects<T>(await sqlSelectValues(db, query, values));
}
