/** Sign-out that first counts the changes it would drop and asks when there are any, or when they cannot be counted. */
import { useState, type ReactElement } from "react";
import { useSyncStatus } from "../../components/syncStatus";
import { LogoutConfirm } from "./LogoutConfirm";
import { countUnsentForLogout, type Count } from "./unsentChanges";

export interface CheckedSignOut {
  /** Signs out at once when nothing is unsent; otherwise opens the confirmation. */
  request(): Promise<void>;
  confirmation: ReactElement;
}

export interface UnsentCounters {
  countLocalRows?: Count;
  countQueuedCalls?: Count;
}

export function useCheckedSignOut(signOut: () => void, counters: UnsentCounters = {}): CheckedSignOut {
  const failures = useSyncStatus((s) => s.failures);
  const [asking, setAsking] = useState(false);
  const [unsentCount, setUnsentCount] = useState<number | null>(null);

  async function request() {
    // A count that fails is unknown, and unknown asks: the wipe after sign-out cannot be taken back.
    const count = await countUnsentForLogout({
      failures,
      countUnsyncedLocalRows: counters.countLocalRows,
      countQueuedCalls: counters.countQueuedCalls,
    }).catch(() => null);
    setUnsentCount(count);
    if (count === 0) signOut();
    else setAsking(true);
  }

  const confirmation = (
    <LogoutConfirm
      isOpen={asking}
      unsentCount={unsentCount}
      onConfirm={() => {
        setAsking(false);
        signOut();
      }}
      onClose={() => setAsking(false)}
    />
  );

  return { request, confirmation };
}
