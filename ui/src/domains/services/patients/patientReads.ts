/** Mirror reads of a patient's notes, consents and the display names of the people behind them. */
import { and, eq, inArray, isNull } from "drizzle-orm";
import { gymServicePatientConsents, gymServicePatientNotes, profiles, type LocalDb } from "../../../lib/db";
import type { PatientConsent } from "./consentRules";
import type { PatientNote } from "./noteRules";

export function readPatientNotes(db: LocalDb, gymId: string, patientId: string): Promise<PatientNote[]> {
  return db
    .select()
    .from(gymServicePatientNotes)
    .where(
      and(
        eq(gymServicePatientNotes.gymId, gymId),
        eq(gymServicePatientNotes.patientId, patientId),
        isNull(gymServicePatientNotes.deletedAt),
      ),
    );
}

export function readPatientConsents(db: LocalDb, gymId: string, patientId: string): Promise<PatientConsent[]> {
  return db
    .select()
    .from(gymServicePatientConsents)
    .where(and(eq(gymServicePatientConsents.gymId, gymId), eq(gymServicePatientConsents.patientId, patientId)));
}

/** Profile id → full name trimmed, else e-mail; profiles without either are left out. */
export async function readDisplayNames(db: LocalDb, ids: readonly string[]): Promise<Record<string, string>> {
  const wanted = [...new Set(ids)];
  if (wanted.length === 0) return {};
  const rows = await db
    .select({ id: profiles.id, fullName: profiles.fullName, email: profiles.email })
    .from(profiles)
    .where(inArray(profiles.id, wanted));
  const names: Record<string, string> = {};
  for (const row of rows) {
    const name = row.fullName?.trim() || row.email?.trim();
    if (name) names[row.id] = name;
  }
  return names;
}
