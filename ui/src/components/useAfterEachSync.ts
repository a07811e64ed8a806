/** Runs a reload after every completed sync and every change of the sync failures, so screens follow the mirror. */
import { useEffect, useRef } from "react";
import { instantMs, useSyncStatus } from "./syncStatus";

export function useAfterEachSync(reload: () => Promise<unknown>, logLabel: string): void {
  const lastSyncAt = instantMs(useSyncStatus((state) => state.lastSyncAt));
  const failures = useSyncStatus((state) => state.failures);
  const latest = useRef(reload);
  latest.current = reload;
  const first = useRef(true);

  useEffect(() => {
    // The screen's own first load runs on mount; this one follows the syncs after it.
    if (first.current) {
      first.current = false;
      return;
    }
    latest.current().catch((error: unknown) => console.warn(`${logLabel} reload after sync failed:`, error));
  }, [lastSyncAt, failures, logLabel]);
}
