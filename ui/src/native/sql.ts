import { invoke } from "./invoke";

export type SqlValue = string | number | null;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export type SqlRow = Record<string, unknown>;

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

/** Rows keep the statement's column order in their key order. */
export async function sqlSelect<T = SqlRow>(
  db: string,
  query: string,
  values: readonly unknown[] = [],
): Promise<T[]> {
  const rows = await invoke<T[] | null | undefined>("plugin:sql|select", { db, query, values });
  return rows ?? [];
}
