/** The patient, consent and note actions of the services store, and the loads that fill its note and consent maps. */
import { eq } from "drizzle-orm";
import { changedColumns, hasChanges, withChanges } from "../../../lib/forms/formChanges";
import { gymServicePatientConsents, gymServicePatientNotes, gymServicePatients } from "../../../lib/db";
import { isAdminRole, isPractitionerRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import { activeConsent, canManageConsent, parseConsentReference, type PatientConsent } from "./consentRules";
import { canAddNote, isOwnNote, validateNote, visibleNotes, type PatientNote } from "./noteRules";
import { readDisplayNames, readPatientConsents, readPatientNotes } from "./patientReads";
import { isRelatedToPatient, PATIENT_FIELDS, validateExternalPatient, validatePatientEdit } from "../patientRules";
import {
  afterLocalWrite,
  requireActionContext,
  type ServicesActionContext,
  type ServicesWriteDeps,
} from "../servicesWriteDeps";
import type { ServicePatient, ServicesSnapshot, ServicesViewer } from "../servicesModel";
import { throwFirstValidationError } from "../validationErrors";

export interface PatientInput {
  fullName: string;
  phone: string;
  email?: string | null;
  notes?: string | null;
}

export interface PatientNotesData {
  gymId: string | null;
  viewer: ServicesViewer | null;
  snapshot: ServicesSnapshot | null;
  patientNotes: Record<string, PatientNote[]>;
  patientConsents: Record<string, PatientConsent[]>;
  noteProfileNames: Record<string, string>;
}

export interface PatientActions {
  createExternalPatient(input: PatientInput): Promise<string>;
  /** Writes only the given fields: the ones the form's user changed. */
  updatePatient(patientId: string, changes: Partial<PatientInput>): Promise<void>;
  loadPatientNotes(patientId: string): Promise<void>;
  loadPatientConsents(patientId: string): Promise<void>;
  recordPatientConsent(patientId: string, reference: string): Promise<void>;
  revokePatientConsent(patientId: string): Promise<void>;
  addPatientNote(patientId: string, body: string): Promise<void>;
  updatePatientNote(noteId: string, body: string): Promise<void>;
  deletePatientNote(noteId: string): Promise<void>;
}

const PATIENTS = "gym_service_patients";
const NOTES = "gym_service_patient_notes";
const CONSENTS = "gym_service_patient_consents";

function blankToNull(text: string | null | undefined): string | null {
  const value = text?.trim();
  return value ? value : null;
}

const PATIENT_COLUMNS = {
  fullName: (value: string) => ({ fullName: value.trim() }),
  phone: (value: string) => ({ phone: value.trim() }),
  email: (value: string | null | undefined) => ({ email: blankToNull(value) }),
  notes: (value: string | null | undefined) => ({ notes: blankToNull(value) }),
};

function isStaffRole(role: string | null): boolean {
  return isAdminRole(role) || isPractitionerRole(role);
}

function requirePatient(context: ServicesActionContext, patientId: string): ServicePatient {
  const patient = context.snapshot.patients.find((p) => p.id === patientId);
  if (!patient) throw new ServiceError("PATIENT_NOT_FOUND");
  return patient;
}

function relatedTo(context: ServicesActionContext, patient: ServicePatient): boolean {
  return isRelatedToPatient({
    userId: context.viewer.userId,
    patient,
    appointments: context.snapshot.appointments,
    attendees: context.snapshot.attendees,
  });
}

function requireConsentManager(context: ServicesActionContext, patient: ServicePatient): void {
  const { role } = context.viewer;
  const canNote = isPractitionerRole(role) && relatedTo(context, patient);
  if (!canManageConsent({ isAdmin: isAdminRole(role), canNote })) throw new ServiceError("NOT_ALLOWED");
}

function validNoteBody(body: string): string {
  throwFirstValidationError(validateNote(body), ["body"]);
  return body.trim();
}

export function patientActions(
  get: () => PatientNotesData,
  set: (partial: Partial<PatientNotesData>) => void,
  deps: ServicesWriteDeps,
): PatientActions {
  const context = () => requireActionContext(get());

  async function syncAndReload(table: string, id: string, patientId: string): Promise<void> {
    // The snapshot is left as it is: only this patient's notes and consents changed.
    await afterLocalWrite({ ...deps, reload: async () => {} }, table, id);
    await actions.loadPatientConsents(patientId);
    await actions.loadPatientNotes(patientId);
  }

  function loadedNote(noteId: string): PatientNote {
    const { viewer, patientNotes } = get();
    for (const notes of Object.values(patientNotes)) {
      const note = notes.find((n) => n.id === noteId);
      if (note && viewer && isOwnNote(note, viewer.userId)) return note;
    }
    throw new ServiceError("NOT_ALLOWED");
  }

  const actions: PatientActions = {
    async createExternalPatient(input) {
      const ctx = context();
      if (!isStaffRole(ctx.viewer.role)) throw new ServiceError("NOT_ALLOWED");
      throwFirstValidationError(validateExternalPatient(input), PATIENT_FIELDS);
      const id = deps.newId();
      const now = new Date(deps.now());
      await deps.db.insert(gymServicePatients).values({
        id,
        gymId: ctx.gymId,
        profileId: null,
        fullName: input.fullName.trim(),
        phone: input.phone.trim(),
        email: blankToNull(input.email),
        notes: blankToNull(input.notes),
        createdBy: ctx.viewer.userId,
        createdAt: now,
        updatedAt: now,
        pendingSync: true,
      });
      await afterLocalWrite(deps, PATIENTS, id);
      return id;
    },

    async updatePatient(patientId, changes) {
      const ctx = context();
      const patient = ctx.snapshot.patients.find((p) => p.id === patientId);
      if (!patient || patient.profileId) throw new ServiceError("NOT_ALLOWED");
      const { role, userId } = ctx.viewer;
      const mayEdit = isAdminRole(role) || (isPractitionerRole(role) && patient.createdBy === userId);
      if (!mayEdit) throw new ServiceError("NOT_ALLOWED");
      if (!hasChanges(changes)) return;
      // The row as the mirror holds it now, which may carry another device's change since the form opened.
      const current = await deps.db
        .select({ fullName: gymServicePatients.fullName, phone: gymServicePatients.phone })
        .from(gymServicePatients)
        .where(eq(gymServicePatients.id, patientId))
        .get();
      if (!current) throw new ServiceError("PATIENT_NOT_FOUND");
      const stored = { fullName: current.fullName ?? "", phone: current.phone ?? "" };
      throwFirstValidationError(validatePatientEdit(withChanges(stored, changes), stored), PATIENT_FIELDS);
      await deps.db
        .update(gymServicePatients)
        .set({ ...changedColumns(changes, PATIENT_COLUMNS), updatedAt: new Date(deps.now()), pendingSync: true })
        .where(eq(gymServicePatients.id, patientId));
      await afterLocalWrite(deps, PATIENTS, patientId);
    },

    async loadPatientNotes(patientId) {
      const { gymId, viewer } = get();
      if (!gymId || !viewer) return;
      const stillCurrent = () => get().gymId === gymId;
      const notes = await readPatientNotes(deps.db, gymId, patientId);
      if (!stillCurrent()) return;
      const consents = await readPatientConsents(deps.db, gymId, patientId);
      if (!stillCurrent()) return;
      const visible = visibleNotes(notes, { gymId, patientId, viewerId: viewer.userId, consents });
      const others = visible.filter((n) => !isOwnNote(n, viewer.userId)).map((n) => n.authorId);
      const names = await readDisplayNames(deps.db, others);
      if (!stillCurrent()) return;
      const state = get();
      set({
        patientNotes: { ...state.patientNotes, [patientId]: visible },
        noteProfileNames: { ...state.noteProfileNames, ...names },
      });
    },

    async loadPatientConsents(patientId) {
      const { gymId } = get();
      if (!gymId) return;
      const consents = await readPatientConsents(deps.db, gymId, patientId);
      if (get().gymId !== gymId) return;
      const people = consents.flatMap((c) => [c.recordedBy, c.revokedBy]).filter((id): id is string => !!id);
      const names = await readDisplayNames(deps.db, people);
      if (get().gymId !== gymId) return;
      const state = get();
      set({
        patientConsents: { ...state.patientConsents, [patientId]: consents },
        noteProfileNames: { ...state.noteProfileNames, ...names },
      });
    },

    async recordPatientConsent(patientId, referenceText) {
      const ctx = context();
      const patient = requirePatient(ctx, patientId);
      requireConsentManager(ctx, patient);
      const parsed = parseConsentReference(referenceText);
      if (!parsed.ok) throw new Error("services.validation.consentReferenceTooLong");
      if (activeConsent(get().patientConsents[patientId] ?? [], patientId)) {
        throw new ServiceError("CONSENT_ALREADY_ACTIVE");
      }
      const id = deps.newId();
      const now = new Date(deps.now());
      await deps.db.insert(gymServicePatientConsents).values({
        id,
        gymId: ctx.gymId,
        patientId,
        recordedBy: ctx.viewer.userId,
        recordedAt: now,
        formReference: parsed.reference,
        createdAt: now,
        updatedAt: now,
        pendingSync: true,
      });
      await syncAndReload(CONSENTS, id, patientId);
    },

    async revokePatientConsent(patientId) {
      const ctx = context();
      const patient = requirePatient(ctx, patientId);
      requireConsentManager(ctx, patient);
      const active = activeConsent(get().patientConsents[patientId] ?? [], patientId);
      if (!active) throw new ServiceError("NO_ACTIVE_CONSENT");
      const now = new Date(deps.now());
      await deps.db
        .update(gymServicePatientConsents)
        .set({ revokedAt: now, revokedBy: ctx.viewer.userId, updatedAt: now, pendingSync: true })
        .where(eq(gymServicePatientConsents.id, active.id));
      await syncAndReload(CONSENTS, active.id, patientId);
    },

    async addPatientNote(patientId, body) {
      const ctx = context();
      const patient = requirePatient(ctx, patientId);
      if (!canAddNote(ctx.viewer.role, relatedTo(ctx, patient))) throw new ServiceError("NOT_ALLOWED");
      const text = validNoteBody(body);
      const id = deps.newId();
      const now = new Date(deps.now());
      await deps.db.insert(gymServicePatientNotes).values({
        id,
        gymId: ctx.gymId,
        patientId,
        authorId: ctx.viewer.userId,
        body: text,
        createdAt: now,
        updatedAt: now,
        pendingSync: true,
      });
      await afterLocalWrite({ ...deps, reload: async () => {} }, NOTES, id);
      await actions.loadPatientNotes(patientId);
    },

    async updatePatientNote(noteId, body) {
      const note = loadedNote(noteId);
      const text = validNoteBody(body);
      await deps.db
        .update(gymServicePatientNotes)
        .set({ body: text, updatedAt: new Date(deps.now()), pendingSync: true })
        .where(eq(gymServicePatientNotes.id, noteId));
      await afterLocalWrite({ ...deps, reload: async () => {} }, NOTES, noteId);
      await actions.loadPatientNotes(note.patientId);
    },

    async deletePatientNote(noteId) {
      const note = loadedNote(noteId);
      const now = new Date(deps.now());
      await deps.db
        .update(gymServicePatientNotes)
        .set({ deletedAt: now, updatedAt: now, pendingSync: true })
        .where(eq(gymServicePatientNotes.id, noteId));
      await afterLocalWrite({ ...deps, reload: async () => {} }, NOTES, noteId);
      await actions.loadPatientNotes(note.patientId);
    },
  };
  return actions;
}
