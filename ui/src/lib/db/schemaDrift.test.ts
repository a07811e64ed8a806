import { describe, expect, it } from "vitest";
import { checkSchemaDrift, declaredTables, SchemaDriftError, type DeclaredTable } from "./schemaDrift";

const DECLARED: DeclaredTable[] = [
  { name: "gyms", columns: ["id", "name", "timezone"] },
  { name: "routine_days", columns: ["id", "day_name", "weekday", "order"] },
  { name: "sync_rpc_queue", columns: ["id", "fn"] },
];

/** A column reader over a fake database; table names are looked up case-insensitively, as SQLite does. */
function readerOf(database: Record<string, string[]>) {
  const reads: string[] = [];
  const read = async (table: string) => {
    reads.push(table);
    const entry = Object.entries(database).find(([name]) => name.toLowerCase() === table.toLowerCase());
    return entry?.[1] ?? [];
  };
  return { read, reads };
}

async function driftOf(database: Record<string, string[]>): Promise<SchemaDriftError | undefined> {
  try {
    await checkSchemaDrift(DECLARED, readerOf(database).read);
    return undefined;
  } catch (error) {
    expect(error).toBeInstanceOf(SchemaDriftError);
    return error as SchemaDriftError;
  }
}

interface PassCase {
  case: string;
  database: Record<string, string[]>;
}

interface DriftCase extends PassCase {
  report: unknown;
  lines: string[];
}

describe("checkSchemaDrift", () => {
  it.each<PassCase>([
    {
      case: "exact match",
      database: { gyms: ["id", "name", "timezone"], routine_days: ["id", "day_name", "weekday", "order"], sync_rpc_queue: ["id", "fn"] },
    },
    {
      case: "names differing only in letter case",
      database: { GYMS: ["ID", "Name", "TimeZone"], Routine_Days: ["id", "DAY_NAME", "weekday", "ORDER"], sync_rpc_queue: ["Id", "FN"] },
    },
    {
      case: "extra tables and extra columns",
      database: {
        gyms: ["id", "extra", "name", "timezone"],
        routine_days: ["order", "weekday", "day_name", "id"],
        sync_rpc_queue: ["id", "fn", "more"],
        something_else: ["x"],
      },
    },
  ])("passes on $case", async ({ database }) => {
    expect(await driftOf(database)).toBeUndefined();
  });

  it.each<DriftCase>([
    {
      case: "a gyms table without timezone",
      database: { gyms: ["id", "name"], routine_days: ["id", "day_name", "weekday", "order"], sync_rpc_queue: ["id", "fn"] },
      report: { missingTables: [], drifted: [{ table: "gyms", missing: ["timezone"] }] },
      lines: ["  gyms: missing timezone"],
    },
    {
      case: "a missing table, reported once and never as drifted",
      database: { gyms: ["id", "name", "timezone"], sync_rpc_queue: ["id", "fn"] },
      report: { missingTables: ["routine_days"], drifted: [] },
      lines: ["  routine_days: table missing entirely"],
    },
    {
      case: "missing tables first, then drifted tables, each in declared order",
      database: { routine_days: ["id"], gyms: ["name"] },
      report: {
        missingTables: ["sync_rpc_queue"],
        drifted: [
          { table: "gyms", missing: ["id", "timezone"] },
          { table: "routine_days", missing: ["day_name", "weekday", "order"] },
        ],
      },
      lines: [
        "  sync_rpc_queue: table missing entirely",
        "  gyms: missing id, timezone",
        "  routine_days: missing day_name, weekday, order",
      ],
    },
  ])("reports $case", async ({ database, report, lines }) => {
    const error = await driftOf(database);
    expect(error?.name).toBe("SchemaDriftError");
    expect(error?.report).toEqual(report);
    const messageLines = error!.message.split("\n");
    expect(messageLines[0]).toMatch(/does not match the declared schema:$/);
    expect(messageLines.slice(1, -1)).toEqual(lines);
    expect(messageLines.at(-1)).toMatch(/ADDITIVE_MIGRATIONS.*not to an already applied native migration/);
  });

  it("reads every declared table once, in declared order", async () => {
    const { read, reads } = readerOf({});
    await expect(checkSchemaDrift(DECLARED, read)).rejects.toBeInstanceOf(SchemaDriftError);
    expect(reads).toEqual(["gyms", "routine_days", "sync_rpc_queue"]);
  });

  it("lets a failing column reader propagate as itself", async () => {
    const failure = new Error("database is locked");
    await expect(checkSchemaDrift(DECLARED, async () => Promise.reject(failure))).rejects.toBe(failure);
  });
});

describe("declaredTables", () => {
  it("lists the 26 tables of the query layer with their SQL column names", () => {
    const tables = declaredTables();
    expect(tables).toHaveLength(26);
    expect(tables[0].name).toBe("profiles");
    expect(tables.at(-1)?.name).toBe("sync_rpc_queue");
    expect(tables.find((t) => t.name === "exercise_sets")?.columns).toContain("target_weight");
    expect(tables.find((t) => t.name === "gyms")?.columns.slice(-2)).toEqual([
      "timezone",
      "practitioners_can_collect_payments",
    ]);
  });
});
