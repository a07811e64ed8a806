const COMBINING_MARKS = /[\u0300-\u036f]/g;
const NOT_SLUG = /[^a-z0-9]+/g;

/** A file name that survives every file system: accents folded, everything else one "-". */
export function csvFileName(base: string, stamp: string): string {
  const slug = base
    .normalize("NFKD")
    .replace(COMBINING_MARKS, "")
    .toLowerCase()
    .replace(NOT_SLUG, "-")
    .replace(/^-+|-+$/g, "");
  return `${slug || "export"}-${stamp}.csv`;
}

const pad = (value: number, width: number) => String(value).padStart(width, "0");

/** The device-local day of the date as "YYYY-MM-DD". */
export function localDateStamp(date: Date = new Date()): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}
