/**
 * A store's read of a list, as the screens see it. `loading` (the screens' placeholder rows) stands for a list the
 * store does not hold yet: the first read of a gym's members, of a month's entries. A reload of the list already held
 * (after each sync, after a write) keeps its rows on screen until the new ones replace them, so a click on a row is
 * never lost to a flash of placeholders.
 */

export interface ListReadStart {
  loading: boolean;
  error: null;
}

/** What a store sets as a read of the list `key` starts, `loadedFor` being the key of the list it holds (or null). */
export function listReadStarts(loadedFor: string | null, key: string): ListReadStart {
  return { loading: loadedFor !== key, error: null };
}
