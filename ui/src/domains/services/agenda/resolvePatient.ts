/** Turns the patient picker's choice into a patient id, creating the patient row when needed. */
import { and, eq } from "drizzle-orm";
import { gymServicePatients } from "../../../lib/db";
import { isAdminRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import type { ServicesActionContext, ServicesWriteDeps } from "../servicesWriteDeps";

export type PatientChoice =
  | { kind: "existing"; patientId: string }
  | { kind: "member"; profileId: string }
  | { kind: "external"; fullName: string; phone: string };

export interface PatientResolveDeps extends ServicesWriteDeps {
  /** Registers an external person as a patient (checks included) and gives the new id. */
  createExternalPatient(input: { fullName: string; phone: string }): Promise<string>;
}

async function insertMemberPatient(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  profileId: string,
): Promise<string> {
  const id = deps.newId();
  const now = new Date(deps.now());
  await deps.db.insert(gymServicePatients).values({
    id,
    gymId: context.gymId,
    profileId,
    fullName: null,
    phone: null,
    email: null,
    notes: null,
    createdBy: context.viewer.userId,
    createdAt: now,
    updatedAt: now,
    pendingSync: true,
  });
  await deps.markPendingSync("gym_service_patients", id);
  return id;
}

export interface ResolvedPatient {
  patientId: string;
  /** Registered for this booking: a refused booking takes it away again. */
  isNew: boolean;
}

/** No sync or reload here: the booking that asked follows up with both. */
export async function resolvePatient(
  context: ServicesActionContext,
  deps: PatientResolveDeps,
  choice: PatientChoice,
): Promise<ResolvedPatient> {
  switch (choice.kind) {
    case "existing":
      if (!context.snapshot.patients.some((p) => p.id === choice.patientId)) throw new ServiceError("PATIENT_NOT_FOUND");
      return { patientId: choice.patientId, isNew: false };
    case "member": {
      if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
      const found = await deps.db
        .select({ id: gymServicePatients.id })
        .from(gymServicePatients)
        .where(and(eq(gymServicePatients.gymId, context.gymId), eq(gymServicePatients.profileId, choice.profileId)))
        .limit(1);
      if (found[0]) return { patientId: found[0].id, isNew: false };
      return { patientId: await insertMemberPatient(context, deps, choice.profileId), isNew: true };
    }
    case "external":
      return { patientId: await deps.createExternalPatient({ fullName: choice.fullName, phone: choice.phone }), isNew: true };
  }
}
