/** Starts an open dialog again from its record when the record's stored values change under it. */
import { useState } from "react";

/**
 * Calls `reset` while rendering when `identity` (the record's id and the stored values the dialog shows)
 * differs from the last one seen. A reload of equal values changes nothing; a change that lands while the
 * dialog's own action runs (`busy`) is that action's write and keeps what the user sees.
 */
export function useRecordReset(identity: string, busy: boolean, reset: () => void): void {
  const [shown, setShown] = useState(identity);
  if (identity !== shown) {
    setShown(identity);
    if (!busy) reset();
  }
}
