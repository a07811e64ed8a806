/** The note-sharing consent of a patient: its reference, which one is active, and who manages it. */
import type { gymServicePatientConsents } from "../../../lib/db";

export type PatientConsent = typeof gymServicePatientConsents.$inferSelect;

export const CONSENT_REFERENCE_MAX_LENGTH = 200;

export type ConsentReference = { ok: true; reference: string | null } | { ok: false };

export function parseConsentReference(text: string): ConsentReference {
  const reference = text.trim();
  if (!reference) return { ok: true, reference: null };
  if (reference.length > CONSENT_REFERENCE_MAX_LENGTH) return { ok: false };
  return { ok: true, reference };
}

export function activeConsent<C extends Pick<PatientConsent, "patientId" | "revokedAt" | "recordedAt">>(
  consents: readonly C[],
  patientId: string,
): C | null {
  let found: C | null = null;
  for (const consent of consents) {
    if (consent.patientId !== patientId || consent.revokedAt !== null) continue;
    if (!found || +consent.recordedAt > +found.recordedAt) found = consent;
  }
  return found;
}

export function canManageConsent(input: { isAdmin: boolean; canNote: boolean }): boolean {
  return input.isAdmin || input.canNote;
}
