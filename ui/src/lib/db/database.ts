/** The shared handle to the local database, loaded once per process. */
import {
  sqlExecute,
  sqlLoad,
  sqlSelect,
  sqlSelectValues,
  type ExecuteResult,
  type SelectTable,
  type SqlRow,
} from "../../native/sql";

export const DATABASE_URL = "sqlite:trelnock-gym.db";

export interface DatabaseHandle {
  execute(query: string, values?: readonly unknown[]): Promise<ExecuteResult>;
  select<T = SqlRow>(query: string, values?: readonly unknown[]): Promise<T[]>;
  /** The rows as value lists in column order (no row objects built). */
  selectValues(query: string, values?: readonly unknown[]): Promise<SelectTable>;
}

export function createDatabaseHandle(db: string): DatabaseHandle {
  return {
    execute: (query, values = []) => sqlExecute(db, query, values),
    select: <T = SqlRow>(query: string, values: readonly unknown[] = []) =>
      sqlSelect<T>(db, query, values),
    selectValues: (query, values = []) => sqlSelectValues(db, query, values),
  };
}

// Kept settled or not for the whole process: a failed load is not retried.
let loading: Promise<DatabaseHandle> | null = null;

/** The one shared handle; the first call loads the database (and so runs the native migrations). */
export function getDatabase(): Promise<DatabaseHandle> {
  loading ??= sqlLoad(DATABASE_URL).then(createDatabaseHandle);
  return loading;
}

export function __resetDatabaseForTests(): void {
  loading = null;
}
