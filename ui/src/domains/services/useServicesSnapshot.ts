/** The services screens' view of the store: loads the snapshot and re-reads it after every sync. */
import { useEffect } from "react";
import { isAdminRole, isPractitionerRole } from "../../lib/rolePolicy";
import { useAuthStore } from "../../session/authStore";
import { useGymStore } from "../../session/gym/gymStore";
import { useSyncStore } from "../../sync/status/syncStore";
import { useServicesStore } from "./servicesStore";
import type { ServicesSnapshot } from "./servicesModel";

export interface ServicesSnapshotView {
  snapshot: ServicesSnapshot | null;
  error: string | null;
  gymId: string | null;
  userId: string | null;
  role: string | null;
  isAdmin: boolean;
  isPractitioner: boolean;
}

export function useServicesSnapshot(): ServicesSnapshotView {
  const gymId = useGymStore((state) => state.gym?.id ?? null);
  const role = useGymStore((state) => state.membership?.role ?? null);
  const userId = useAuthStore((state) => state.profile?.id ?? null);
  const lastSyncAt = useSyncStore((state) => state.lastSyncAt);
  const snapshot = useServicesStore((state) => state.snapshot);
  const error = useServicesStore((state) => state.error);
  const load = useServicesStore((state) => state.load);

  useEffect(() => {
    if (!gymId || !userId) return;
    void load(gymId, { role, userId });
  }, [gymId, role, userId, lastSyncAt, load]);

  return { snapshot, error, gymId, userId, role, isAdmin: isAdminRole(role), isPractitioner: isPractitionerRole(role) };
}
