/**
 * Writes server rows into the mirror. The guard (the local row is not pending, not tombstoned) and
 * the write are one statement, so a local edit landing during a pull is never overwritten.
 */
import { getTableColumns } from "drizzle-orm";
import type { SQLiteColumn, SQLiteTable } from "drizzle-orm/sqlite-core";
import { getDatabase } from "../../lib/db";
import { PullStoppedError } from "./pullGeneration";
import { heldRows, isRowHeld, tableHasHeldRows } from "../queue/queuedCallHolds";

export type ServerRecord = Record<string, unknown>;
export type LocalValues = Record<string, unknown>;

/** Which local rows keep their state against the server's. */
export type PullGuard = "pending" | "pendingOrTombstoned" | "none";

export interface PulledTable {
  readonly table: string;
  /** The word used in "[gym-sync] upsert <kind> failed:". */
  readonly kind: string;
  readonly guard: PullGuard;
  /** Columns refreshed on an existing row; "all" replaces every column but the id. */
  readonly refresh: readonly string[] | "all";
  /** Table-specific conversions, applied after the generic ones; `undefined` leaves a column out. */
  readonly adjust?: (server: ServerRecord, local: LocalValues) => void;
}

type ColumnKind = "instant" | "flag" | "real" | "integer" | "text";

interface ColumnInfo {
  name: string;
  kind: ColumnKind;
  /** Filled with the current instant when an insert leaves it out. */
  nowOnInsert: boolean;
}

const BOOKKEEPING = new Set(["synced_at", "pending_sync", "deleted_at"]);
const TABLE_NAME = /^[a-z_]+$/;

const columnCache = new Map<SQLiteTable, ColumnInfo[]>();

function kindOf(column: SQLiteColumn): ColumnKind {
  switch (column.columnType) {
    case "SQLiteTimestamp":
      return "instant";
    case "SQLiteBoolean":
      return "flag";
    case "SQLiteReal":
      return "real";
    case "SQLiteInteger":
      return "integer";
    default:
      return "text";
  }
}

function columnsOf(table: SQLiteTable): ColumnInfo[] {
  let columns = columnCache.get(table);
  if (!columns) {
    columns = Object.values(getTableColumns(table)).map((column) => ({
      name: column.name,
      kind: kindOf(column),
      nowOnInsert: typeof column.defaultFn === "function" && kindOf(column) === "instant",
    }));
    columnCache.set(table, columns);
  }
  return columns;
}

/** ISO 8601 text (or epoch milliseconds) to whole Unix seconds; anything unreadable to null. */
export function toUnixSeconds(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  const ms =
    typeof value === "number" ? value : value instanceof Date ? value.getTime() : parseInstant(String(value));
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : null;
}

function digitsAt(text: string, from: number, count: number): number {
  let value = 0;
  for (let i = from; i < from + count; i++) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return NaN;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * Epoch milliseconds of the server's instants ("2026-03-01T09:00:00.123456+00:00"), read by hand:
 * a page holds thousands and the engine's general date parser is the slowest part of a row. Any
 * other form goes to that parser, so the answer is always the one it would give.
 */
export function parseInstant(text: string): number {
  const length = text.length;
  if (length < 20 || text[4] !== "-" || text[7] !== "-" || (text[10] !== "T" && text[10] !== " ") || text[13] !== ":" || text[16] !== ":") {
    return Date.parse(text);
  }
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 2);
  const day = digitsAt(text, 8, 2);
  const hour = digitsAt(text, 11, 2);
  const minute = digitsAt(text, 14, 2);
  const second = digitsAt(text, 17, 2);
  if (!(year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59)) {
    return Date.parse(text);
  }
  let at = 19;
  let millis = 0;
  if (text[at] === ".") {
    let digits = 0;
    for (at += 1; at < length; at++) {
      const digit = text.charCodeAt(at) - 48;
      if (digit < 0 || digit > 9) break;
      if (digits < 3) millis = millis * 10 + digit;
      digits += 1;
    }
    if (digits === 0) return Date.parse(text);
    for (let d = digits; d < 3; d++) millis *= 10;
  }
  let offsetMinutes = 0;
  if (text[at] === "Z" && at + 1 === length) {
    offsetMinutes = 0;
  } else if ((text[at] === "+" || text[at] === "-") && at + 6 === length && text[at + 3] === ":") {
    const hours = digitsAt(text, at + 1, 2);
    const minutes = digitsAt(text, at + 4, 2);
    if (!(hours <= 23 && minutes <= 59)) return Date.parse(text);
    offsetMinutes = (text[at] === "+" ? 1 : -1) * (hours * 60 + minutes);
  } else {
    return Date.parse(text);
  }
  return Date.UTC(year, month - 1, day, hour, minute, second, millis) - offsetMinutes * 60_000;
}

function toFlag(value: unknown): number {
  return value === true || value === 1 || value === "true" ? 1 : 0;
}

function toNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

function toText(value: unknown): unknown {
  if (value === null || value === undefined) return null;
  if (typeof value === "object") return JSON.stringify(value);
  return value;
}

function convert(kind: ColumnKind, value: unknown): unknown {
  switch (kind) {
    case "instant":
      return toUnixSeconds(value);
    case "flag":
      return toFlag(value);
    case "real":
    case "integer":
      return toNumber(value);
    default:
      return toText(value);
  }
}

export interface RowWriter {
  readonly spec: PulledTable;
  /** Rows of this table that always fit in one write statement, whichever of its columns they carry. */
  readonly rowsPerStatement: number;
  /** The local form of a server row: only columns the row carries (or the table's exceptions give). */
  localValues(server: ServerRecord, nowSeconds: number): LocalValues;
}

export function createRowWriter(table: SQLiteTable, spec: PulledTable): RowWriter {
  if (!TABLE_NAME.test(spec.table)) throw new Error(`Invalid pulled table: ${spec.table}`);
  const columns = columnsOf(table);
  const known = new Set(columns.map((c) => c.name));
  // Worked out once per table, not once per row.
  const copied = columns.filter((c) => !BOOKKEEPING.has(c.name));
  const nowOnInsert = columns.filter((c) => c.nowOnInsert).map((c) => c.name);
  const hasPendingSync = known.has("pending_sync");
  const hasOwn = Object.prototype.hasOwnProperty;
  return {
    spec,
    rowsPerStatement: rowsPerStatement(columns.length),
    localValues(server, nowSeconds) {
      const local: LocalValues = {};
      for (const column of copied) {
        if (hasOwn.call(server, column.name)) local[column.name] = convert(column.kind, server[column.name]);
      }
      spec.adjust?.(server, local);
      for (const name of nowOnInsert) {
        if (local[name] === undefined || local[name] === null) local[name] = nowSeconds;
      }
      // A fresh object rather than deletes, which would turn every row into a slow dictionary;
      // and only when some column is to go, which for server rows is seldom.
      let kept = local;
      for (const key in local) {
        if (local[key] === undefined || !known.has(key)) {
          kept = {};
          for (const name in local) if (local[name] !== undefined && known.has(name)) kept[name] = local[name];
          break;
        }
      }
      kept.synced_at = nowSeconds;
      if (hasPendingSync) kept.pending_sync = 0;
      return kept;
    },
  };
}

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

// As many rows as SQLite's default cap on bound values (32,766 since 3.32) lets one statement
// carry: bound values beat spreading a JSON text with json_each, whose per-column extraction costs
// more than it saves, and every statement is its own commit, which rewrites each index page it
// touched, so fewer and larger statements write far less.
const MAX_VALUES_PER_STATEMENT = 32_766;

function rowsPerStatement(columnCount: number): number {
  return Math.max(1, Math.floor(MAX_VALUES_PER_STATEMENT / columnCount));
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

export interface PruneScope {
  table: string;
  /** Column and value that bound the prune (e.g. the gym); a list bounds it to rows holding any of them. */
  scopeColumn: string;
  scopeValue: string | readonly string[];
  /** Whether the table has `deleted_at`. */
  tombstones: boolean;
  /** Tombstones with no local change, kept only until the server lets the record go, go too once it has. */
  settledTombstones?: boolean;
  /** False for the read mirrors, which carry no pending flag and are guarded by the queue instead. */
  pendingFlag?: boolean;
  /** Only rows whose `column` (an instant in seconds) is later than `after`: a read bounded in time. */
  later?: { column: string; after: number };
}

/**
 * Deletes, in one statement, the scoped local rows whose id the server did not return and that
 * carry no local change nor stand for a queued call. Answers the number deleted.
 */
export async function deleteMissingRows(scope: PruneScope, serverIds: readonly string[]): Promise<number> {
  if (!TABLE_NAME.test(scope.table) || !TABLE_NAME.test(scope.scopeColumn) || (scope.later && !TABLE_NAME.test(scope.later.column))) {
    throw new Error(`Invalid prune target: ${scope.table}.${scope.scopeColumn}`);
  }
  const db = await getDatabase();
  const held = heldRows(scope.table);
  if (held.all) return 0;
  const list = typeof scope.scopeValue !== "string";
  const result = await db.execute(
    `DELETE FROM "${scope.table}" WHERE ` +
      (list ? `"${scope.scopeColumn}" IN (SELECT value FROM json_each(?)) ` : `"${scope.scopeColumn}" = ? `) +
      "AND id NOT IN (SELECT value FROM json_each(?))" +
      (scope.pendingFlag === false ? "" : " AND pending_sync IS NOT 1") +
      (scope.tombstones && !scope.settledTombstones ? " AND deleted_at IS NULL" : "") +
      (scope.later ? ` AND "${scope.later.column}" > ?` : ""),
    [
      list ? JSON.stringify(scope.scopeValue) : scope.scopeValue,
      JSON.stringify([...serverIds, ...held.ids]),
      ...(scope.later ? [scope.later.after] : []),
    ],
  );
  return result.rowsAffected;
}
