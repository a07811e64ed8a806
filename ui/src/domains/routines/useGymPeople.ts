/** The gym's active members or staff with their shown names, read from the mirror for the routine screens. */
import { useEffect, useState } from "react";
import { readGymPeople, type PersonName } from "./routineReads";

const LOG = "[routines]";

export function useGymPeople(gymId: string | null | undefined, kind: "members" | "staff"): PersonName[] {
  const [people, setPeople] = useState<PersonName[]>([]);
  useEffect(() => {
    if (!gymId) return;
    let current = true;
    readGymPeople(gymId, kind).then(
      (rows) => {
        if (current) setPeople(rows);
      },
      (error: unknown) => console.warn(`${LOG} ${kind} load failed:`, error),
    );
    return () => {
      current = false;
    };
  }, [gymId, kind]);
  return people;
}

export function nameLookup(people: readonly PersonName[]): Map<string, string> {
  return new Map(people.map((p) => [p.id, p.name]));
}
