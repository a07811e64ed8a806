/** Sign-out that first counts the changes it would drop and asks when there are any, or when they cannot be counted. */
import { useState, type ReactElement } from "react";
import { useSyncStatus } from "../components/syncStatus";
import { LogoutConfirm } from "./LogoutConfirm";
import { countUnsentForLogout } from "./unsentChanges";

export interface CheckedSignOut {
  /** Signs out at once when nothing is unsent; otherwise opens the confirmation. */
  request(): Promise<void>;
  confirmation: ReactElement;
}

export function useCheckedSignOut(signOut: () => void, countLocalRows?: () => Promise<number | null>): CheckedSignOut {
  const pendingActions = useSyncStatus((s) => s.pendingActions);
  const failures = useSyncStatus((s) => s.failures);
  const [asking, setAsking] = useState(false);
  const [unsentCount, setUnsentCount] = useState<number | null>(null);

  async function request() {
    // A count that fails is unknown, and unknown asks: the wipe after sign-out cannot be taken back.
    const count = await countUnsentForLogout({ pendingActions, failures, countUnsyncedLocalRows: countLocalRows }).catch(() => null);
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
