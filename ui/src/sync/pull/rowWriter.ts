/**
 * The local form of a server row, by the columns of its mirror table: instants to whole seconds,
 * flags to 0/1, numbers to numbers, anything else to text; and how many such rows one statement carries.
 */
import { getTableColumns } from "drizzle-orm";
import type { SQLiteColumn, SQLiteTable } from "drizzle-orm/sqlite-core";
import { toUnixSeconds } from "./pulledInstants";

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
/** The names a statement may carry unquoted by the caller: tables and columns. */
export const SQL_NAME = /^[a-z_]+$/;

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
  if (!SQL_NAME.test(spec.table)) throw new Error(`Invalid pulled table: ${spec.table}`);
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

// As many rows as SQLite's default cap on bound values (32,766 since 3.32) lets one statement
// carry: bound values beat spreading a JSON text with json_each, whose per-column extraction costs
// more than it saves, and every statement is its own commit, which rewrites each index page it
// touched, so fewer and larger statements write far less.
const MAX_VALUES_PER_STATEMENT = 32_766;

export function rowsPerStatement(columnCount: number): number {
  return Math.max(1, Math.floor(MAX_VALUES_PER_STATEMENT / columnCount));
}
