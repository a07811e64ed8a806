/** A dialog's form fields: started from its record, with defaults that arrive later filling only untouched fields. */
import { useState } from "react";

export interface DialogFields<F> {
  fields: F;
  /** What the user typed or chose: kept from now on, whatever default arrives later. */
  edit(patch: Partial<F>): void;
  /** The fields the user has edited since the dialog (re)started. */
  edited: ReadonlySet<keyof F>;
}

/**
 * `record` names the record the dialog edits (its id, and the stored values it shows unless those go into
 * `defaults`): when it changes the fields start again from `start` and `onRestart` runs. `defaults` names the
 * values the fields fall back on that may arrive or change after the dialog opened (the gym's currency, zone
 * and categories; a record's stored values changed on another device): then only the fields the user has not
 * edited take the new start values. Neither applies while the dialog's own action runs (`busy`):
 * that change is the action's write and the dialog keeps what the user sees.
 */
export function useDialogFields<F extends object>(
  record: string,
  defaults: string,
  busy: boolean,
  start: () => F,
  onRestart: () => void,
): DialogFields<F> {
  const [fields, setFields] = useState(start);
  const [edited, setEdited] = useState<ReadonlySet<keyof F>>(() => new Set());
  const [seen, setSeen] = useState({ record, defaults });

  if (seen.record !== record || seen.defaults !== defaults) {
    setSeen({ record, defaults });
    if (!busy && seen.record !== record) {
      setFields(start());
      setEdited(new Set());
      onRestart();
    } else if (!busy) {
      const fresh = start();
      const untouched = (Object.keys(fresh) as (keyof F)[]).filter((key) => !edited.has(key));
      setFields((current) => ({ ...current, ...Object.fromEntries(untouched.map((key) => [key, fresh[key]])) }));
    }
  }

  const edit = (patch: Partial<F>) => {
    setFields((current) => ({ ...current, ...patch }));
    setEdited((current) => new Set([...current, ...(Object.keys(patch) as (keyof F)[])]));
  };

  return { fields, edit, edited };
}
