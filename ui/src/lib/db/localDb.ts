/** The drizzle query layer over the local database: every read and write of the mirror goes through it. */
import { drizzle, type SqliteRemoteDatabase } from "drizzle-orm/sqlite-proxy";
import { getDatabase } from "./database";
import * as schema from "./schema";

export type LocalDb = SqliteRemoteDatabase<typeof schema>;

type StatementMethod = "all" | "get" | "values" | "run";

/** The builder's single route to the database: rows come back as value lists in column order. */
export async function runLocalDbStatement(
  sql: string,
  params: unknown[],
  method: StatementMethod,
): Promise<{ rows: unknown[] }> {
  const db = await getDatabase();
  if (method === "all" || method === "get" || method === "values") {
    // Value lists straight from the answer: a row object would merge columns that share a name.
    const { rows } = await db.selectValues(sql, params);
    // A "get" without a row answers nothing, which the builder reads as "no row".
    if (method === "get") return { rows: rows[0] as unknown[] };
    return { rows };
  }
  await db.execute(sql, params);
  return { rows: [] };
}

let builder: LocalDb | null = null;

function localDbBuilder(): LocalDb {
  builder ??= drizzle(runLocalDbStatement, { schema, logger: false });
  return builder;
}

/** Forwards to one builder made on first use, so importing this opens nothing. */
export const localDb: LocalDb = new Proxy({} as LocalDb, {
  get(_target, property) {
    const target = localDbBuilder();
    const value: unknown = Reflect.get(target, property, target);
    return typeof value === "function" ? value.bind(target) : value;
  },
  has(_target, property) {
    return Reflect.has(localDbBuilder(), property);
  },
});
