/**
 * Writes server rows into the mirror. The guard (the local row is not pending, not tombstoned) and
 * the write are one statement, so a local edit landing during a pull is never overwritten.
 */
import { getDatabase } from "../../lib/db";
import { PullStoppedError } from "./pullGeneration";
import { rowsPerStatement, type LocalValues, type PulledTable, type RowWriter, type ServerRecord } from "./rowWriter";
import { isRowHeld, tableHasHeldRows } from "../queue/queuedCallHolds";

function guardClause(spec: PulledTable): string {
  switch (spec.guard) {
    case "pending":
      return ` WHERE "${spec.table}".pending_sync IS NOT 1`;
    case "pendingOrTombstoned":
      return ` WHERE "${spec.table}".pending_sync IS NOT 1 AND "${spec.table}".deleted_at IS NULL`;
    default:
      return "";
  }
}

// Page after page repeats the same statement text, which also lets the SQL plugin reuse its compiled form.
const statementTexts = new WeakMap<PulledTable, Map<string, string>>();
const STATEMENT_TEXTS_PER_TABLE = 32;

function upsertStatement(spec: PulledTable, columns: readonly string[], rowCount: number): string {
  let texts = statementTexts.get(spec);
  if (!texts) statementTexts.set(spec, (texts = new Map()));
  const key = `${rowCount}:${columns.join(",")}`;
  let text = texts.get(key);
  if (text === undefined) {
    if (texts.size >= STATEMENT_TEXTS_PER_TABLE) texts.clear();
    text = upsertText(spec, columns, rowCount);
    texts.set(key, text);
  }
  return text;
}

function upsertText(spec: PulledTable, columns: readonly string[], rowCount: number): string {
  const refreshed =
    spec.refresh === "all"
      ? columns.filter((c) => c !== "id" && c !== "pending_sync")
      : [...spec.refresh.filter((c) => columns.includes(c)), "synced_at"];
  const placeholders = `(${columns.map(() => "?").join(", ")})`;
  return (
    `INSERT INTO "${spec.table}" (${columns.map((c) => `"${c}"`).join(", ")}) VALUES ` +
    Array.from({ length: rowCount }, () => placeholders).join(", ") +
    ` ON CONFLICT(id) DO UPDATE SET ${refreshed.map((c) => `"${c}" = excluded."${c}"`).join(", ")}` +
    guardClause(spec)
  );
}

export interface WriteOptions {
  /** Checked before every statement; once false the write stops with `PullStoppedError`. */
  isCurrent: () => boolean;
  nowSeconds: number;
  logger?: Pick<Console, "error">;
}

/** Rows that carry the same columns, in their order; pulled pages nearly always form one group. */
function groupByColumns(rows: readonly LocalValues[]): { columns: string[]; rows: LocalValues[] }[] {
  const groups = new Map<string, { columns: string[]; rows: LocalValues[] }>();
  let last: { columns: string[]; rows: LocalValues[] } | null = null;
  for (const row of rows) {
    const columns = Object.keys(row);
    if (last && sameColumns(columns, last.columns)) {
      last.rows.push(row);
      continue;
    }
    const key = columns.join(",");
    last = groups.get(key) ?? null;
    if (last) last.rows.push(row);
    else groups.set(key, (last = { columns, rows: [row] }));
  }
  return [...groups.values()];
}

function sameColumns(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Local rows that one upsert statement carries, with its text and bound values worked out ahead. */
export interface PreparedStatement {
  readonly columns: readonly string[];
  readonly rows: readonly LocalValues[];
  readonly text: string;
  readonly values: readonly unknown[];
}

function prepareStatement(spec: PulledTable, columns: readonly string[], rows: readonly LocalValues[]): PreparedStatement {
  const values = new Array<unknown>(rows.length * columns.length);
  let at = 0;
  for (const row of rows) for (const column of columns) values[at++] = row[column] ?? null;
  return { columns, rows, text: upsertStatement(spec, columns, rows.length), values };
}

/**
 * Server rows in their local form, cut into statements: the work a write does before it sends,
 * done while the writes queued before it are still on their way.
 */
export function preparePulledRows(writer: RowWriter, serverRows: readonly ServerRecord[], nowSeconds: number): PreparedStatement[] {
  const statements: PreparedStatement[] = [];
  const locals = serverRows.map((row) => writer.localValues(row, nowSeconds));
  for (const { columns, rows: group } of groupByColumns(locals)) {
    const perStatement = rowsPerStatement(columns.length);
    for (let i = 0; i < group.length; i += perStatement) {
      statements.push(prepareStatement(writer.spec, columns, group.slice(i, i + perStatement)));
    }
  }
  return statements;
}

/** `taken`, when given, gathers the ids of the rows the mirror took. */
async function runUpsert(
  spec: PulledTable,
  statement: PreparedStatement,
  onSent?: () => void,
  taken?: Set<string>,
): Promise<number> {
  const db = await getDatabase();
  // Checked right before the statement goes out: a call queued after this lands its rows after it.
  let sent = statement;
  if (tableHasHeldRows(spec.table)) {
    const rows = statement.rows.filter((row) => !isRowHeld(spec.table, row));
    if (rows.length === 0) {
      onSent?.();
      return 0;
    }
    if (rows.length < statement.rows.length) sent = prepareStatement(spec, statement.columns, rows);
  }
  // The call posts the statement before it returns.
  if (taken) {
    // A row the guard keeps is neither inserted nor updated, so it is not returned.
    const answer = db.select<{ id: string }>(`${sent.text} RETURNING id`, sent.values as unknown[]);
    onSent?.();
    const ids = await answer;
    for (const { id } of ids) taken.add(id);
    return ids.length;
  }
  const answer = db.execute(sent.text, sent.values as unknown[]);
  onSent?.();
  return (await answer).rowsAffected;
}

/**
 * Writes one server row by the table's rule; answers whether the mirror took it (false when the
 * local row is pending or tombstoned). Errors propagate.
 */
export async function writePulledRow(writer: RowWriter, server: ServerRecord, options: WriteOptions): Promise<boolean> {
  if (!options.isCurrent()) throw new PullStoppedError();
  const local = writer.localValues(server, options.nowSeconds);
  return (await runUpsert(writer.spec, prepareStatement(writer.spec, Object.keys(local), [local]))) > 0;
}

/**
 * Writes prepared statements in order; a statement the database refuses is written again row by
 * row so that one bad row is logged and skipped. Answers how many rows the mirror took, and gathers
 * their ids in `taken` when given. `onSent` is told once the last statement is on its way.
 */
export async function writePreparedRows(
  writer: RowWriter,
  statements: readonly PreparedStatement[],
  options: WriteOptions,
  onSent?: () => void,
  taken?: Set<string>,
): Promise<number> {
  const logger = options.logger ?? console;
  let written = 0;
  for (let i = 0; i < statements.length; i++) {
    const statement = statements[i];
    if (!options.isCurrent()) throw new PullStoppedError();
    try {
      written += await runUpsert(writer.spec, statement, i === statements.length - 1 ? onSent : undefined, taken);
    } catch {
      for (const row of statement.rows) {
        if (!options.isCurrent()) throw new PullStoppedError();
        try {
          written += await runUpsert(writer.spec, prepareStatement(writer.spec, statement.columns, [row]), undefined, taken);
        } catch (error) {
          logger.error(`[gym-sync] upsert ${writer.spec.kind} failed:`, error);
        }
      }
    }
  }
  return written;
}

/** Writes server rows a full statement at a time, as `writePreparedRows` does. */
export async function writePulledRows(
  writer: RowWriter,
  serverRows: readonly ServerRecord[],
  options: WriteOptions,
): Promise<number> {
  return writePreparedRows(writer, preparePulledRows(writer, serverRows, options.nowSeconds), options);
}

/** Writes server rows as `writePulledRows` does; answers the ids of those the mirror took. */
export async function writePulledRowsTaking(
  writer: RowWriter,
  serverRows: readonly ServerRecord[],
  options: WriteOptions,
): Promise<Set<string>> {
  const taken = new Set<string>();
  await writePreparedRows(writer, preparePulledRows(writer, serverRows, options.nowSeconds), options, undefined, taken);
  return taken;
}
