/** Which class field values the store refuses before writing: the server would refuse them on every push. */
import { isClassDayOfWeek } from "./classDates";

export interface ClassFieldValues {
  name?: unknown;
  dayOfWeek?: unknown;
  date?: unknown;
  startTime?: unknown;
  durationMin?: unknown;
  maxCapacity?: unknown;
}

const TIME = /^([01]\d|2[0-3]):[0-5]\d(:[0-5]\d)?$/;
const DATE_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

function isDateKey(value: unknown): boolean {
  if (typeof value !== "string") return false;
  const match = DATE_KEY.exec(value);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** The message key of the first given field that cannot be stored, or null. Absent fields are not checked. */
export function classFieldProblem(fields: ClassFieldValues): string | null {
  if ("name" in fields && (typeof fields.name !== "string" || fields.name.trim() === "")) return "classes.template.nameRequired";
  if ("durationMin" in fields && !(Number.isInteger(fields.durationMin) && (fields.durationMin as number) > 0)) {
    return "classes.template.invalidDuration";
  }
  if ("dayOfWeek" in fields && !isClassDayOfWeek(fields.dayOfWeek)) return "errors.generic";
  if ("date" in fields && !isDateKey(fields.date)) return "errors.generic";
  if ("startTime" in fields && !(typeof fields.startTime === "string" && TIME.test(fields.startTime))) return "errors.generic";
  if ("maxCapacity" in fields && fields.maxCapacity !== null && !(Number.isInteger(fields.maxCapacity) && (fields.maxCapacity as number) > 0)) {
    return "errors.generic";
  }
  return null;
}
