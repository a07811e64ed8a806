/** The one CSV dialect of every export: UTF-8 with a byte-order mark, CR LF records, comma-separated. */
import { decimalText } from "../money/money";

export type CsvCell = string | number | null | undefined;

const BYTE_ORDER_MARK = "\uFEFF";
const RECORD_SEPARATOR = "\r\n";
// Spreadsheets run a cell that starts with one of these as a formula.
const FORMULA_LEADS = new Set(["=", "+", "-", "@", "\t", "\r"]);
// "+54 (11) 4444-5555" has no letters, so no function or reference can hide in it.
const PHONE_NUMBER = /^\+[\d\s().-]+$/;
const NEEDS_QUOTES = /[",\r\n]/;

function cellText(value: CsvCell): { text: string; isText: boolean } {
  if (value === null || value === undefined) return { text: "", isText: false };
  if (typeof value === "number") return { text: decimalText(value), isText: false };
  return { text: value, isText: true };
}

function guardFormula(text: string): string {
  if (text === "" || !FORMULA_LEADS.has(text[0]) || PHONE_NUMBER.test(text)) return text;
  return `'${text}`;
}

function quote(text: string): string {
  return NEEDS_QUOTES.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function csvCell(value: CsvCell): string {
  const { text, isText } = cellText(value);
  return quote(isText ? guardFormula(text) : text);
}

export function toCsvDocument(header: readonly string[], rows: readonly (readonly CsvCell[])[]): string {
  const records = [header, ...rows].map((record) => record.map(csvCell).join(","));
  return BYTE_ORDER_MARK + records.join(RECORD_SEPARATOR) + RECORD_SEPARATOR;
}
