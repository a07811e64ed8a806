/** What a push of a row the server already has sends: the fields changed on this device since its base. */
import type { LocalRow, PushTableConfig, ServerRow } from "../syncEngineTypes";

function sameValue(left: unknown, right: unknown): boolean {
  if (left === right) return true;
  if (typeof left === "object" && left !== null && typeof right === "object" && right !== null) {
    return JSON.stringify(left) === JSON.stringify(right);
  }
  return false;
}

function withoutId(server: ServerRow): ServerRow {
  const fields: ServerRow = {};
  for (const key of Object.keys(server)) if (key !== "id") fields[key] = server[key];
  return fields;
}

/**
 * The change of an existing server row, without its id: the fields whose value differs from the
 * base's, each with the fields it must travel with. Every field goes when there is no base to compare
 * with, or when none differs (the row was marked pending after its write, so the base holds the edit).
 * Null when the table's mapping sends nothing for the row.
 */
export function changedServerFields(table: PushTableConfig, row: LocalRow, base: LocalRow | null): ServerRow | null {
  const mapped = table.mapRow(row);
  if (mapped === null) return null;
  const all = withoutId(mapped);
  if (base === null) return all;
  let before: ServerRow | null;
  try {
    before = table.mapRow(base);
  } catch {
    return all;
  }
  if (before === null) return all;
  return fieldsChangedSince(table, all, before) ?? all;
}

/**
 * What a row made here under a shared id changed after it was made, as a change without its id; null
 * when nothing did. The base is the values it was made with, so a base that cannot be mapped throws.
 */
export function editedSinceMade(table: PushTableConfig, row: LocalRow, made: LocalRow): ServerRow | null {
  const mapped = table.mapRow(row);
  const before = table.mapRow(made);
  if (mapped === null || before === null) return null;
  return fieldsChangedSince(table, withoutId(mapped), before);
}

function fieldsChangedSince(table: PushTableConfig, all: ServerRow, before: ServerRow): ServerRow | null {
  const riders = new Set(table.sentWithAnyChange ?? []);
  const changed = new Set(Object.keys(all).filter((field) => !riders.has(field) && !sameValue(all[field], before[field])));
  if (changed.size === 0) return null;
  for (const group of table.sentTogether ?? []) {
    if (group.some((field) => changed.has(field))) for (const field of group) changed.add(field);
  }
  for (const field of riders) changed.add(field);
  const fields: ServerRow = {};
  for (const field of Object.keys(all)) if (changed.has(field)) fields[field] = all[field];
  return fields;
}
