/** The mirrored tables whose rows carry a push state, and the guard for raw SQL table names. */

export const SYNC_TABLES = [
  "profiles",
  "gyms",
  "gym_memberships",
  "gym_invite_codes",
  "gym_class_templates",
  "gym_class_instances",
  "routines",
  "routine_days",
  "exercises",
  "exercise_sets",
  "finance_categories",
  "gym_finances",
  "gym_member_billing",
  "gym_services",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patients",
  "gym_service_patient_notes",
  "gym_service_patient_consents",
] as const;

export type SyncTable = (typeof SYNC_TABLES)[number];

export const TOMBSTONE_TABLES = [
  "gym_memberships",
  "gym_invite_codes",
  "gym_class_templates",
  "gym_class_instances",
  "routines",
  "routine_days",
  "exercises",
  "exercise_sets",
  "gym_finances",
  "gym_member_billing",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patient_notes",
] as const satisfies readonly SyncTable[];

export type TombstoneTable = (typeof TOMBSTONE_TABLES)[number];

export class InvalidSyncTableError extends Error {
  readonly table: string;

  constructor(table: string) {
    super(`Invalid sync table: ${table}`);
    this.name = "InvalidSyncTableError";
    this.table = table;
  }
}

export function isSyncTable(table: string): table is SyncTable {
  return (SYNC_TABLES as readonly string[]).includes(table);
}

/** The only guard on a table name that is written into SQL text. */
export function assertSyncTable(table: string): asserts table is SyncTable {
  if (!isSyncTable(table)) throw new InvalidSyncTableError(table);
}

export function isTombstoneTable(table: string): table is TombstoneTable {
  return (TOMBSTONE_TABLES as readonly string[]).includes(table);
}
