export { getDatabase, DATABASE_URL, type DatabaseHandle } from "./database";
export { localDb, type LocalDb } from "./localDb";
export * from "./schema";
export { ADDITIVE_MIGRATIONS, BOOTSTRAP_DDL } from "./bootstrap";
export { initializeDatabase } from "./initialize";
export { backfillRoutineDayWeekday } from "./weekdayBackfill";
export {
  checkSchemaDrift,
  getSchemaDriftError,
  SchemaDriftError,
  type SchemaDriftReport,
} from "./schemaDrift";
export { classInstanceId, deterministicUuid, isNameBasedId, randomUuid } from "./identifiers";
