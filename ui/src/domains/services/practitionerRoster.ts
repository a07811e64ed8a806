/** The staff who can deliver services, as every services screen lists them. */
import { ROLE_RANK } from "../../lib/rolePolicy";
import type { PractitionerRosterEntry, ServicesSnapshot, SnapshotStaffEntry } from "./servicesModel";

const NO_NAME = "—";

function displayName(snapshot: ServicesSnapshot, entry: SnapshotStaffEntry): string {
  const profile = snapshot.profiles.find((p) => p.id === entry.profileId);
  const name = profile?.fullName?.trim();
  if (name) return name;
  return profile?.email || entry.invitedEmail || NO_NAME;
}

export function practitionerRoster(snapshot: ServicesSnapshot): PractitionerRosterEntry[] {
  const byProfile = new Map<string, PractitionerRosterEntry>();
  for (const entry of snapshot.staff) {
    if (!(entry.role in ROLE_RANK)) continue;
    const held = byProfile.get(entry.profileId);
    // An owner or admin membership outranks a practitioner one of the same person.
    if (held && held.role !== "practitioner") continue;
    byProfile.set(entry.profileId, {
      id: entry.profileId,
      name: displayName(snapshot, entry),
      role: entry.role,
      pending: entry.status === "pending",
    });
  }
  return [...byProfile.values()].sort(
    (a, b) =>
      ROLE_RANK[a.role] - ROLE_RANK[b.role] ||
      Number(a.pending) - Number(b.pending) ||
      a.name.localeCompare(b.name),
  );
}

export function assignedPractitioners(snapshot: ServicesSnapshot, serviceId: string): PractitionerRosterEntry[] {
  const assigned = new Set(snapshot.assignments.filter((a) => a.serviceId === serviceId).map((a) => a.practitionerId));
  return practitionerRoster(snapshot).filter((entry) => assigned.has(entry.id));
}
