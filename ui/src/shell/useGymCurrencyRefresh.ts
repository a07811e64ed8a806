import { useEffect } from "react";
import { gymStore, useGymStore } from "../session/gym/gymStore";
import { instantMs, useSyncStatus } from "../components/syncStatus";

/** Re-reads the active gym's currency from the mirror after every completed sync. */
export function useGymCurrencyRefresh(): void {
  const gymId = useGymStore((s) => s.gym?.id ?? null);
  const lastSyncAt = instantMs(useSyncStatus((s) => s.lastSyncAt));
  useEffect(() => {
    if (gymId) void gymStore.getState().refreshGymCurrency();
  }, [gymId, lastSyncAt]);
}
