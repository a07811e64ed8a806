/** Stored encodings to the server's: instants in Unix seconds become ISO 8601, flags become booleans. */

export type StoredRow = Record<string, unknown>;

export function instant(seconds: unknown): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) {
    throw new TypeError(`not an instant in seconds: ${String(seconds)}`);
  }
  return new Date(seconds * 1000).toISOString();
}

export function optionalInstant(seconds: unknown): string | null {
  return seconds === null || seconds === undefined ? null : instant(seconds);
}

export function flag(value: unknown): boolean {
  return value === 1;
}

export function optional(value: unknown): unknown {
  return value === undefined ? null : value;
}

export function asIs(value: unknown): unknown {
  return value;
}

export type Conversion = (value: unknown) => unknown;

/** Builds a server row from the listed columns, in order, each through its conversion. */
export function pick(row: StoredRow, fields: readonly (readonly [string, Conversion])[]): StoredRow {
  const out: StoredRow = {};
  for (const [column, convert] of fields) out[column] = convert(row[column]);
  return out;
}
