/** Who may see and write a patient's private notes, and which loaded notes a viewer is shown. */
import type { gymServicePatientNotes } from "../../../lib/db";
import { isAdminRole, isPractitionerRole } from "../../../lib/rolePolicy";
import { activeConsent, type PatientConsent } from "./consentRules";

export type PatientNote = typeof gymServicePatientNotes.$inferSelect;

export const NOTE_MAX_LENGTH = 5000;

export function validateNote(body: string): { body?: string } {
  const text = body.trim();
  if (!text) return { body: "services.validation.noteRequired" };
  if (text.length > NOTE_MAX_LENGTH) return { body: "services.validation.noteTooLong" };
  return {};
}

export function canSeeNotesSection(role: string | null, related: boolean, notesLoaded: number): boolean {
  if (isPractitionerRole(role)) return true;
  if (isAdminRole(role)) return related || notesLoaded > 0;
  return false;
}

export function canAddNote(role: string | null, related: boolean): boolean {
  return (isPractitionerRole(role) || isAdminRole(role)) && related;
}

export function isOwnNote(note: Pick<PatientNote, "authorId">, viewerId: string): boolean {
  return note.authorId === viewerId;
}

export function visibleNotes<N extends PatientNote>(
  notes: readonly N[],
  input: { gymId: string; patientId: string; viewerId: string; consents: readonly PatientConsent[] },
): N[] {
  const consent = activeConsent(
    input.consents.filter((c) => c.gymId === input.gymId),
    input.patientId,
  );
  return notes
    .filter(
      (n) =>
        n.gymId === input.gymId &&
        n.patientId === input.patientId &&
        n.deletedAt === null &&
        (isOwnNote(n, input.viewerId) || consent !== null),
    )
    .sort((a, b) => +b.createdAt - +a.createdAt);
}
