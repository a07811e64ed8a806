import { ADDITIVE_MIGRATIONS, BOOTSTRAP_DDL, splitSqlScript } from "./bootstrap";
import { getDatabase, type DatabaseHandle } from "./database";
import { checkSchemaDrift, declaredTables, keepSchemaDriftError, SchemaDriftError } from "./schemaDrift";
import { installPushBaseCapture } from "./pushBaseCapture";
import { backfillRoutineDayWeekday } from "./weekdayBackfill";

let completed = false;
// Sign-in and start-up both ask; two runs at once would drop and create each other's triggers.
let running: Promise<boolean> | null = null;

async function readColumnNames(db: DatabaseHandle, table: string): Promise<string[]> {
  const rows = await db.select<{ name: string }>("SELECT name FROM pragma_table_info(?)", [table]);
  return rows.map((row) => row.name);
}

/** Brings the local database to the expected schema; true when it is usable (degraded counts). */
export function initializeDatabase(): Promise<boolean> {
  if (completed) return Promise.resolve(true);
  running ??= initializeOnce().finally(() => {
    running = null;
  });
  return running;
}

async function initializeOnce(): Promise<boolean> {
  try {
    const db = await getDatabase();
    for (const statement of splitSqlScript(BOOTSTRAP_DDL)) {
      await db.execute(statement);
    }
    for (const statement of ADDITIVE_MIGRATIONS) {
      // Fails with a duplicate-column error wherever the column exists, which is the normal case.
      await db.execute(statement).catch(() => undefined);
    }
    // After the added columns, so that each base holds them.
    await installPushBaseCapture(db);
    await backfillRoutineDayWeekday(
      (query, values) => db.execute(query, values),
      (query, values) => db.select(query, values),
    );
    await checkSchemaDrift(declaredTables(), (table) => readColumnNames(db, table));
    completed = true;
    return true;
  } catch (error) {
    if (error instanceof SchemaDriftError) {
      keepSchemaDriftError(error);
      console.warn("[db] schema drift — continuing degraded:", error.message);
      completed = true;
      return true;
    }
    console.error("[gym-desktop/db] initializeDatabase failed:", error);
    return false;
  }
}

export function __resetInitializationForTests(): void {
  completed = false;
  running = null;
}
