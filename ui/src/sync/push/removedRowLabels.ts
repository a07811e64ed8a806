/** What a mirrored row names, read from it and the rows it points to, so a notice can still say it once the row is gone. */
import type { DatabaseHandle } from "../../lib/db";
import { parseJsonObject } from "../../lib/jsonObject";

/** The parts a notice shows; a weekday counts 0 = Sunday, a date is "YYYY-MM-DD", an instant epoch milliseconds. */
export interface RemovedRowLabel {
  name?: string;
  weekday?: number;
  date?: string;
  time?: string;
  startsAt?: number;
  amount?: number;
  currency?: string;
}

const person = (alias: string) => `COALESCE(NULLIF(TRIM(${alias}.full_name), ''), ${alias}.email)`;

// Each reads one row by id as the columns of RemovedRowLabel; class templates count their weekdays from Monday.
const LABEL_QUERIES: Readonly<Record<string, string>> = {
  profiles: `SELECT ${person("r")} AS name FROM profiles r WHERE r.id = ?`,
  gyms: "SELECT r.name AS name FROM gyms r WHERE r.id = ?",
  gym_memberships: `SELECT COALESCE(${person("p")}, r.invited_email) AS name FROM gym_memberships r LEFT JOIN profiles p ON p.id = r.profile_id WHERE r.id = ?`,
  gym_invite_codes: "SELECT r.code AS name FROM gym_invite_codes r WHERE r.id = ?",
  gym_class_templates:
    "SELECT r.name AS name, (r.day_of_week + 1) % 7 AS weekday, substr(r.start_time, 1, 5) AS time FROM gym_class_templates r WHERE r.id = ?",
  gym_class_instances: "SELECT r.name AS name, r.date AS date, substr(r.start_time, 1, 5) AS time FROM gym_class_instances r WHERE r.id = ?",
  routines: "SELECT r.name AS name FROM routines r WHERE r.id = ?",
  routine_days: "SELECT t.name AS name, r.weekday AS weekday FROM routine_days r LEFT JOIN routines t ON t.id = r.routine_id WHERE r.id = ?",
  exercises: "SELECT r.name AS name FROM exercises r WHERE r.id = ?",
  exercise_sets: "SELECT e.name AS name FROM exercise_sets r LEFT JOIN exercises e ON e.id = r.exercise_id WHERE r.id = ?",
  finance_categories: "SELECT r.name AS name FROM finance_categories r WHERE r.id = ?",
  gym_finances:
    "SELECT COALESCE(NULLIF(TRIM(r.description), ''), c.name) AS name, r.amount AS amount, r.currency AS currency, r.transaction_date AS date " +
    "FROM gym_finances r LEFT JOIN finance_categories c ON c.id = r.category_id WHERE r.id = ?",
  gym_member_billing: `SELECT ${person("p")} AS name FROM gym_member_billing r LEFT JOIN profiles p ON p.id = r.profile_id WHERE r.id = ?`,
  gym_services: "SELECT r.name AS name FROM gym_services r WHERE r.id = ?",
  gym_service_practitioners: "SELECT s.name AS name FROM gym_service_practitioners r LEFT JOIN gym_services s ON s.id = r.service_id WHERE r.id = ?",
  gym_practitioner_availability:
    `SELECT ${person("p")} AS name, r.weekday AS weekday, substr(r.start_time, 1, 5) AS time ` +
    "FROM gym_practitioner_availability r LEFT JOIN profiles p ON p.id = r.practitioner_id WHERE r.id = ?",
  gym_practitioner_time_off:
    `SELECT ${person("p")} AS name, r.starts_at * 1000 AS startsAt ` +
    "FROM gym_practitioner_time_off r LEFT JOIN profiles p ON p.id = r.practitioner_id WHERE r.id = ?",
  gym_service_patients: `SELECT ${person("r")} AS name FROM gym_service_patients r WHERE r.id = ?`,
  gym_service_patient_notes: `SELECT ${person("p")} AS name FROM gym_service_patient_notes r LEFT JOIN gym_service_patients p ON p.id = r.patient_id WHERE r.id = ?`,
  gym_service_patient_consents: `SELECT ${person("p")} AS name FROM gym_service_patient_consents r LEFT JOIN gym_service_patients p ON p.id = r.patient_id WHERE r.id = ?`,
};

const TEXT_PARTS = ["name", "date", "time", "currency"] as const;
const NUMBER_PARTS = ["weekday", "startsAt", "amount"] as const;

/** The label of the row, or null when the table names nothing or the row says nothing. */
export async function readRemovedRowLabel(db: DatabaseHandle, table: string, id: string): Promise<RemovedRowLabel | null> {
  const query = LABEL_QUERIES[table];
  if (!query) return null;
  const [row] = await db.select<Record<string, unknown>>(query, [id]);
  if (!row) return null;
  const label: RemovedRowLabel = {};
  for (const part of TEXT_PARTS) if (typeof row[part] === "string" && row[part] !== "") label[part] = row[part];
  for (const part of NUMBER_PARTS) if (typeof row[part] === "number" && Number.isFinite(row[part])) label[part] = row[part];
  return label.name === undefined && label.date === undefined && label.startsAt === undefined ? null : label;
}

export function parseRemovedRowLabel(text: unknown): RemovedRowLabel | null {
  return parseJsonObject(text) as RemovedRowLabel | null;
}
