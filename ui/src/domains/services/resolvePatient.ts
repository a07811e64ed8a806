/** Turns the patient picker's choice into a patient id, creating the patient row when needed. */
import { and, eq } from "drizzle-orm";
import { gymServicePatients } from "../../lib/db";
import { isAdminRole } from "../../lib/rolePolicy";
import { ServiceError } from "../../lib/serviceErrors";
import type { ServicesActionContext, ServicesWriteDeps } from "./servicesWriteDeps";

export type PatientChoice =
  | { kind: "existing"; patientId: string }
  | { kind: "member"; profileId: string }
  | { kind: "external"; fullName: string; phone: string };

const MAX_NAME = 120;
const PHONE_MIN = 3;
const PHONE_MAX = 40;

/** The checks of a new external patient, as the first message key or null. */
export function externalPatientError(choice: { fullName: string; phone: string }): string | null {
  const name = choice.fullName.trim();
  if (!name) return "services.validation.nameRequired";
  if (name.length > MAX_NAME) return "services.validation.nameTooLong";
  const phone = choice.phone.trim();
  if (phone.length < PHONE_MIN || phone.length > PHONE_MAX) return "services.validation.phoneRange";
  return null;
}

async function insertPatient(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  fields: { profileId: string | null; fullName: string | null; phone: string | null },
): Promise<string> {
  const id = deps.newId();
  const now = new Date(deps.now());
  await deps.db.insert(gymServicePatients).values({
    id,
    gymId: context.gymId,
    ...fields,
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

/** No sync or reload here: the booking that asked follows up with both. */
export async function resolvePatient(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  choice: PatientChoice,
): Promise<string> {
  switch (choice.kind) {
    case "existing":
      if (!context.snapshot.patients.some((p) => p.id === choice.patientId)) throw new ServiceError("PATIENT_NOT_FOUND");
      return choice.patientId;
    case "member": {
      if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
      const found = await deps.db
        .select({ id: gymServicePatients.id })
        .from(gymServicePatients)
        .where(and(eq(gymServicePatients.gymId, context.gymId), eq(gymServicePatients.profileId, choice.profileId)))
        .limit(1);
      if (found[0]) return found[0].id;
      return insertPatient(context, deps, { profileId: choice.profileId, fullName: null, phone: null });
    }
    case "external": {
      const error = externalPatientError(choice);
      if (error) throw new Error(error);
      return insertPatient(context, deps, {
        profileId: null,
        fullName: choice.fullName.trim(),
        phone: choice.phone.trim(),
      });
    }
  }
}
