/**
 * What an edit form changed, judged against the values it opened with: a save writes only these, so a
 * field its user never touched keeps whatever the mirror holds by then (another device's change, say).
 */

// A form shows a missing value as an empty text and trims what it writes.
function blank(value: unknown): boolean {
  return value === null || value === undefined || (typeof value === "string" && value.trim() === "");
}

export function sameFormValue(opened: unknown, edited: unknown): boolean {
  if (blank(opened) && blank(edited)) return true;
  if (typeof opened === "string" && typeof edited === "string") return opened.trim() === edited.trim();
  if (opened instanceof Date && edited instanceof Date) return opened.getTime() === edited.getTime();
  if (typeof opened === "object" && opened !== null && typeof edited === "object" && edited !== null) {
    return JSON.stringify(opened) === JSON.stringify(edited);
  }
  return Object.is(opened, edited);
}

/** The fields of `edited` whose value differs from the one the form opened with. */
export function changedFields<T extends object>(opened: T, edited: T): Partial<T> {
  const changes: Partial<T> = {};
  for (const key of Object.keys(edited) as (keyof T)[]) {
    if (!sameFormValue(opened[key], edited[key])) changes[key] = edited[key];
  }
  return changes;
}

export function hasChanges(changes: object): boolean {
  return Object.keys(changes).length > 0;
}

/** The value a row will have once a change is written over it: what a rule is checked against. */
export function withChanges<T extends object>(current: T, changes: Partial<T>): T {
  const next = { ...current };
  for (const key of Object.keys(changes) as (keyof T)[]) {
    if (changes[key] !== undefined) next[key] = changes[key] as T[typeof key];
  }
  return next;
}

/** Only the given fields of a change, each through its column's conversion: what an update sets. */
export function changedColumns<T extends object>(
  changes: Partial<T>,
  columns: { [K in keyof T]?: (value: T[K]) => Record<string, unknown> },
): Record<string, unknown> {
  const set: Record<string, unknown> = {};
  for (const key of Object.keys(changes) as (keyof T)[]) {
    const column = columns[key];
    if (column && changes[key] !== undefined) Object.assign(set, column(changes[key] as T[typeof key]));
  }
  return set;
}

/**
 * An edit's Save: when nothing changed nothing is written and the form closes as saved; else `save`
 * hears only the change, through the form's guarded `submit`.
 */
export function saveEdit<T extends object>(
  opened: T,
  edited: T,
  save: ((changes: Partial<T>) => Promise<void>) | undefined,
  submit: (action: () => Promise<unknown>, onDone: () => void) => void,
  done: () => void,
): void {
  const changes = changedFields(opened, edited);
  if (!hasChanges(changes)) {
    done();
    return;
  }
  submit(async () => {
    if (!save) throw new Error("the form was given no way to save an edit");
    await save(changes);
  }, done);
}

/**
 * A list of rows edited in a form, applied onto the list as it stands now (`current`): rows are matched by
 * key. A row the user kept is `merge`d (its changes over its current values); a row the user added comes
 * as edited; a row the user removed goes; a row added elsewhere since the form opened stays, after the
 * user's. A row the user changed that is gone elsewhere comes back as edited; one left untouched stays gone.
 */
export function mergeRows<T>(
  opened: readonly T[],
  edited: readonly T[],
  current: readonly T[],
  key: (row: T) => string | undefined,
  merge: (opened: T, edited: T, current: T) => T,
): T[] {
  const byKey = (rows: readonly T[]) => new Map(rows.flatMap((row) => (key(row) === undefined ? [] : [[key(row) as string, row] as const])));
  const openedRows = byKey(opened);
  const currentRows = byKey(current);
  const merged: T[] = [];
  for (const row of edited) {
    const id = key(row);
    const was = id === undefined ? undefined : openedRows.get(id);
    const now = id === undefined ? undefined : currentRows.get(id);
    if (was === undefined) merged.push(row);
    else if (now !== undefined) merged.push(merge(was, row, now));
    else if (!sameFormValue(was, row)) merged.push(row);
  }
  const seen = new Set([...openedRows.keys(), ...edited.map(key)]);
  for (const row of current) {
    const id = key(row);
    if (id !== undefined && !seen.has(id)) merged.push(row);
  }
  return merged;
}
