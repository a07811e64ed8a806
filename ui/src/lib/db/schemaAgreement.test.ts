import { getTableConfig, SQLiteTable, type SQLiteColumn } from "drizzle-orm/sqlite-core";
import { is, SQL } from "drizzle-orm";
import { beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { sqlExecute, sqlLoad, sqlSelect } from "../../native/sql";
import { ADDITIVE_MIGRATIONS, BOOTSTRAP_DDL, splitSqlScript } from "./bootstrap";
import { getDatabase } from "./database";
import { __resetInitializationForTests, initializeDatabase } from "./initialize";
import * as schema from "./schema";
import { declaredTables, getSchemaDriftError } from "./schemaDrift";

interface ColumnInfo {
  name: string;
  type: string;
  notnull: number;
  dflt_value: string | null;
  pk: number;
}

interface SchemaSnapshot {
  tables: Map<string, ColumnInfo[]>;
  indexes: Map<string, string>;
}

type Query = (query: string, values?: unknown[]) => Promise<Record<string, unknown>[]>;

async function snapshot(select: Query): Promise<SchemaSnapshot> {
  const tables = new Map<string, ColumnInfo[]>();
  const names = await select(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
  );
  for (const { name } of names as { name: string }[]) {
    const columns = (await select(
      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
      [name],
    )) as unknown as ColumnInfo[];
    tables.set(name, columns);
  }
  const indexes = new Map<string, string>();
  const indexRows = await select(
    "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name",
  );
  for (const { name, tbl_name } of indexRows as { name: string; tbl_name: string }[]) {
    const columns = await select("SELECT name FROM pragma_index_info(?) ORDER BY seqno", [name]);
    indexes.set(name, `${tbl_name} (${columns.map((c) => c.name).join(", ")})`);
  }
  return { tables, indexes };
}

const describeColumn = (c: ColumnInfo) =>
  `${c.type}${c.notnull ? " NOT NULL" : ""}${c.dflt_value === null ? "" : ` DEFAULT ${c.dflt_value}`}${c.pk ? ` PK${c.pk}` : ""}`;

/** Differences in the columns both tables have: position among them, type, NOT NULL, default, key. */
function sharedColumnMismatches(table: string, left: ColumnInfo[], right: ColumnInfo[], labels: [string, string]) {
  const rightNames = new Set(right.map((c) => c.name));
  const leftShared = left.filter((c) => rightNames.has(c.name));
  const leftNames = new Set(leftShared.map((c) => c.name));
  const rightShared = right.filter((c) => leftNames.has(c.name));
  const mismatches: string[] = [];
  leftShared.forEach((l, position) => {
    const r = rightShared[position];
    if (l.name !== r.name) {
      mismatches.push(`${table}: shared column #${position} is ${l.name} in ${labels[0]} but ${r.name} in ${labels[1]}`);
    } else if (describeColumn(l) !== describeColumn(r)) {
      mismatches.push(`${table}.${l.name}: ${labels[0]} ${describeColumn(l)} vs ${labels[1]} ${describeColumn(r)}`);
    }
  });
  return mismatches;
}

const onlyIn = (left: ColumnInfo[], right: ColumnInfo[]) =>
  left.filter((c) => !right.some((r) => r.name === c.name)).map((c) => c.name);

const useDb = useFreshLocalDatabase();
let migrated: SchemaSnapshot;
let scriptOnly: SchemaSnapshot;
let scriptWithAdditions: SchemaSnapshot;

beforeAll(async () => {
  const db = await getDatabase();
  migrated = await snapshot((q, v) => db.select(q, v));

  // A database no migration touches: the start-up script alone shapes it.
  const scriptDb = await sqlLoad("sqlite:script-only.db");
  const select: Query = (q, v = []) => sqlSelect(scriptDb, q, v);
  for (const statement of splitSqlScript(BOOTSTRAP_DDL)) await sqlExecute(scriptDb, statement);
  scriptOnly = await snapshot(select);
  // As at start-up: the columns the script writes inline fail as duplicates.
  for (const statement of ADDITIVE_MIGRATIONS) await sqlExecute(scriptDb, statement).catch(() => undefined);
  scriptWithAdditions = await snapshot(select);
});

describe("native migrations and the start-up script", () => {
  it("load the database once and reach it by its own name", () => {
    expect(useDb.driver().requests.filter((r) => r.cmd === "load").map((r) => r.db)).toEqual([
      "sqlite:trelnock-gym.db",
      "sqlite:script-only.db",
    ]);
  });

  it("create the same tables", () => {
    const scriptTables = [...scriptOnly.tables.keys()];
    expect(scriptTables).toHaveLength(32);
    // The migrated database may also hold the plugin's own migration record.
    expect(scriptTables.filter((name) => !migrated.tables.has(name))).toEqual([]);
  });

  it("agree on every shared column: position among shared columns, type, NOT NULL and default", () => {
    const mismatches: string[] = [];
    for (const [table, scriptColumns] of scriptOnly.tables) {
      const migrationColumns = migrated.tables.get(table);
      if (!migrationColumns) continue;
      mismatches.push(...sharedColumnMismatches(table, migrationColumns, scriptColumns, ["migrations", "script"]));
    }
    expect(mismatches).toEqual([]);
  });

  it("differ only by the five columns the script writes inline", () => {
    const differences: string[] = [];
    for (const [table, scriptColumns] of scriptOnly.tables) {
      const migrationColumns = migrated.tables.get(table) ?? [];
      for (const name of onlyIn(scriptColumns, migrationColumns)) differences.push(`script only: ${table}.${name}`);
      for (const name of onlyIn(migrationColumns, scriptColumns)) differences.push(`migrations only: ${table}.${name}`);
    }
    expect(differences.sort()).toEqual(
      [
        "script only: gym_class_instances.instructor_name",
        "script only: gym_class_templates.instructor_name",
        "script only: gym_finances.source",
        "script only: gyms.currency",
        "script only: routine_days.weekday",
      ].sort(),
    );
  });

  it("create the same indexes, except the exercise_sets index that only its migration makes", () => {
    const mismatches: string[] = [];
    for (const [name, definition] of migrated.indexes) {
      if (name === "idx_exercise_sets_exercise_id") continue;
      const scripted = scriptOnly.indexes.get(name);
      if (scripted !== definition) mismatches.push(`${name}: migrations ${definition} vs script ${scripted ?? "missing"}`);
    }
    for (const name of scriptOnly.indexes.keys()) {
      if (!migrated.indexes.has(name)) mismatches.push(`${name}: script only`);
    }
    expect(mismatches).toEqual([]);
    expect(migrated.indexes.get("idx_exercise_sets_exercise_id")).toBe("exercise_sets (exercise_id)");
    expect(migrated.tables.get("gyms")?.map((c) => c.name)).not.toContain("currency");
  });
});

function declaredColumnInfo(column: SQLiteColumn): string {
  let dflt: string | null = null;
  if (column.default !== undefined && !is(column.default, SQL)) {
    const value = column.mapToDriverValue(column.default);
    dflt = typeof value === "string" ? `'${value}'` : String(value);
  }
  return describeColumn({
    name: column.name,
    type: column.getSQLType().toUpperCase(),
    // SQLite reports a TEXT PRIMARY KEY as nullable; the builder marks keys NOT NULL.
    notnull: column.notNull && !column.primary ? 1 : 0,
    dflt_value: dflt,
    pk: column.primary ? 1 : 0,
  });
}

describe("the declared schema of the query layer", () => {
  it("is exactly what the script and its added columns create, column by column and in order", () => {
    const mismatches: string[] = [];
    for (const table of Object.values(schema)) {
      if (!is(table, SQLiteTable)) continue;
      const config = getTableConfig(table);
      const actual = scriptWithAdditions.tables.get(config.name);
      if (!actual) {
        mismatches.push(`${config.name}: not created`);
        continue;
      }
      const declared = config.columns.map((c) => `${c.name} ${declaredColumnInfo(c)}`);
      const created = actual.map((c) => `${c.name} ${describeColumn(c)}`);
      if (JSON.stringify(declared) !== JSON.stringify(created)) {
        mismatches.push(`${config.name}:\n  declared ${declared.join(", ")}\n  created  ${created.join(", ")}`);
      }
      const declaredIndexes = config.indexes.map(
        (i) => `${i.config.name}: ${config.name} (${i.config.columns.map((c) => (c as SQLiteColumn).name).join(", ")})`,
      );
      for (const index of declaredIndexes) {
        const [name, definition] = index.split(": ");
        const where = name === "idx_exercise_sets_exercise_id" ? migrated : scriptOnly;
        if (where.indexes.get(name) !== definition) mismatches.push(`index ${index} not created as declared`);
      }
    }
    expect(mismatches).toEqual([]);
  });
});

describe("initializeDatabase on a fresh install", () => {
  it("completes without drift and adds the gyms columns at the end, in order", async () => {
    await expect(initializeDatabase()).resolves.toBe(true);
    expect(getSchemaDriftError()).toBeNull();
    const db = await getDatabase();
    const after = await snapshot((q, v) => db.select(q, v));
    expect(after.tables.get("gyms")?.slice(-3).map((c) => c.name)).toEqual([
      "currency",
      "timezone",
      "practitioners_can_collect_payments",
    ]);
    for (const table of declaredTables()) {
      const names = new Set(after.tables.get(table.name)?.map((c) => c.name));
      expect(table.columns.filter((c) => !names.has(c)), table.name).toEqual([]);
    }
    const mismatches: string[] = [];
    for (const [table, columns] of after.tables) {
      const scripted = scriptWithAdditions.tables.get(table);
      if (!scripted) continue;
      for (const column of columns) {
        const twin = scripted.find((c) => c.name === column.name);
        if (twin && describeColumn(twin) !== describeColumn(column)) {
          mismatches.push(`${table}.${column.name}: installed ${describeColumn(column)} vs script ${describeColumn(twin)}`);
        }
      }
    }
    expect(mismatches).toEqual([]);
  });

  it("changes nothing on a later start, where every added column already exists", async () => {
    const db = await getDatabase();
    const before = await snapshot((q, v) => db.select(q, v));
    __resetInitializationForTests();
    await expect(initializeDatabase()).resolves.toBe(true);
    const after = await snapshot((q, v) => db.select(q, v));
    expect([...after.tables]).toEqual([...before.tables]);
    expect([...after.indexes]).toEqual([...before.indexes]);
  });
});
