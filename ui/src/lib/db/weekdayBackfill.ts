import { LOCALIZED_WEEKDAY_NUMBERS } from "../routines/weekdays";

export const BACKFILL_RECORD_TABLE_SQL =
  "CREATE TABLE IF NOT EXISTS local_backfills (name TEXT PRIMARY KEY, done_at INTEGER NOT NULL)";
export const WEEKDAY_COLUMN_SQL = "ALTER TABLE routine_days ADD COLUMN weekday INTEGER";
export const WEEKDAY_MARKER_TEST_SQL =
  "SELECT 1 FROM local_backfills WHERE name = 'routine_days.weekday'";
export const WEEKDAY_MARKER_WRITE_SQL =
  "INSERT OR IGNORE INTO local_backfills (name, done_at) VALUES ('routine_days.weekday', CAST(strftime('%s', 'now') AS INTEGER))";

const sqlText = (value: string) => `'${value.replaceAll("'", "''")}'`;

// SQLite's lower() folds ASCII only, so an upper-case accented name matches no entry and stays NULL.
export const WEEKDAY_FILL_SQL = [
  "UPDATE routine_days SET weekday = CASE",
  "WHEN day_name GLOB 'day-[0-6]' THEN (CAST(substr(day_name, 5) AS INTEGER) + 1) % 7",
  ...Array.from(
    LOCALIZED_WEEKDAY_NUMBERS,
    ([name, weekday]) => `WHEN lower(trim(day_name)) = ${sqlText(name)} THEN ${weekday}`,
  ),
  "END WHERE weekday IS NULL",
].join(" ");

export const WEEKDAY_BACKFILL_FAILED = "[routine_days.weekday] local upgrade failed; retrying on next start";

export type ExecuteStatement = (query: string, values?: readonly unknown[]) => Promise<unknown>;
export type SelectRows = (query: string, values?: readonly unknown[]) => Promise<readonly unknown[]>;
export type FailureReporter = (message: string, error: unknown) => void;

const consoleReporter: FailureReporter = (message, error) => console.error(message, error);

/** Adds routine_days.weekday and fills it once per database from the day names. */
export async function backfillRoutineDayWeekday(
  execute: ExecuteStatement,
  select: SelectRows,
  report: FailureReporter = consoleReporter,
): Promise<boolean> {
  try {
    await execute(BACKFILL_RECORD_TABLE_SQL);
    try {
      await execute(WEEKDAY_COLUMN_SQL);
    } catch (error) {
      if (!/duplicate column/i.test(error instanceof Error ? error.message : String(error))) throw error;
    }
    const marker = await select(WEEKDAY_MARKER_TEST_SQL);
    if (marker.length > 0) return true;
    await execute(WEEKDAY_FILL_SQL);
    await execute(WEEKDAY_MARKER_WRITE_SQL);
    return true;
  } catch (error) {
    report(WEEKDAY_BACKFILL_FAILED, error);
    return false;
  }
}
