/** The gym's active members or staff with their shown names, read from the mirror for the routine screens and again after each sync. */
import { useEffect, useState } from "react";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { readGymPeople, type PersonName } from "./routineReads";

const LOG = "[routines]";

export function useGymPeople(gymId: string | null | undefined, kind: "members" | "staff"): PersonName[] {
  const [people, setPeople] = useState<PersonName[]>([]);
  const [reads, setReads] = useState(0);
  useAfterEachSync(async () => setReads((n) => n + 1), LOG);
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
  }, [gymId, kind, reads]);
  return people;
}

export function nameLookup(people: readonly PersonName[]): Map<string, string> {
  return new Map(people.map((p) => [p.id, p.name]));
}
