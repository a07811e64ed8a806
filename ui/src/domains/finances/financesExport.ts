import { utcMonthKey } from "./financeMonths";

/** "<gym> <file word> YYYY-MM", the base of the month's export file name. */
export function financesCsvFileBase(gymName: string, fileWord: string, month: Date): string {
  return `${gymName} ${fileWord} ${utcMonthKey(month)}`;
}
