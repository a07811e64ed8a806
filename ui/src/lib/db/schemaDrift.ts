import { getTableConfig, type SQLiteTable } from "drizzle-orm/sqlite-core";
import * as schema from "./schema";

export interface SchemaDriftReport {
  missingTables: string[];
  drifted: { table: string; missing: string[] }[];
}

export interface DeclaredTable {
  name: string;
  columns: string[];
}

export type ColumnReader = (table: string) => Promise<readonly string[]>;

const DRIFT_HINT =
  "Developers: add the missing column to the front-end's ADDITIVE_MIGRATIONS list, not to an already applied native migration (the SQL plugin checksums applied migrations).";

function driftMessage(report: SchemaDriftReport): string {
  return [
    "The local database does not match the declared schema:",
    ...report.missingTables.map((table) => `  ${table}: table missing entirely`),
    ...report.drifted.map(({ table, missing }) => `  ${table}: missing ${missing.join(", ")}`),
    DRIFT_HINT,
  ].join("\n");
}

export class SchemaDriftError extends Error {
  readonly report: SchemaDriftReport;

  constructor(report: SchemaDriftReport) {
    super(driftMessage(report));
    this.name = "SchemaDriftError";
    this.report = report;
  }
}

const DECLARED_SCHEMA_TABLES: readonly SQLiteTable[] = [
  schema.profiles,
  schema.gyms,
  schema.gymMemberships,
  schema.gymInviteCodes,
  schema.professionalClients,
  schema.gymClassTemplates,
  schema.gymClassInstances,
  schema.gymClassBookings,
  schema.routines,
  schema.routineDays,
  schema.exercises,
  schema.exerciseSets,
  schema.financeCategories,
  schema.gymFinances,
  schema.gymMemberBilling,
  schema.gymServices,
  schema.gymServicePractitioners,
  schema.gymPractitionerAvailability,
  schema.gymPractitionerTimeOff,
  schema.gymServicePatients,
  schema.gymServicePatientNotes,
  schema.gymServicePatientConsents,
  schema.gymServiceAppointments,
  schema.gymServiceAttendees,
  schema.gymServicePacks,
  schema.syncRpcQueue,
];

/** The query layer's tables with their column names in declaration order. */
export function declaredTables(): DeclaredTable[] {
  return DECLARED_SCHEMA_TABLES.map((table) => {
    const config = getTableConfig(table);
    return { name: config.name, columns: config.columns.map((column) => column.name) };
  });
}

/** Throws a SchemaDriftError when the database lacks a declared table or column; extras pass. */
export async function checkSchemaDrift(
  tables: readonly DeclaredTable[],
  readColumns: ColumnReader,
): Promise<void> {
  const present = new Map<string, Set<string>>();
  for (const table of tables) {
    const columns = await readColumns(table.name);
    if (columns.length > 0) {
      present.set(table.name.toLowerCase(), new Set(columns.map((column) => column.toLowerCase())));
    }
  }
  const report: SchemaDriftReport = { missingTables: [], drifted: [] };
  for (const table of tables) {
    const columns = present.get(table.name.toLowerCase());
    if (!columns) {
      report.missingTables.push(table.name);
      continue;
    }
    const missing = table.columns.filter((column) => !columns.has(column.toLowerCase()));
    if (missing.length > 0) report.drifted.push({ table: table.name, missing });
  }
  if (report.missingTables.length > 0 || report.drifted.length > 0) {
    throw new SchemaDriftError(report);
  }
}

let keptDriftError: SchemaDriftError | null = null;

export function getSchemaDriftError(): SchemaDriftError | null {
  return keptDriftError;
}

export function keepSchemaDriftError(error: SchemaDriftError): void {
  keptDriftError = error;
}

export function __resetSchemaDriftForTests(): void {
  keptDriftError = null;
}
