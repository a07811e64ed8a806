/** Writes of the service catalogue and of who delivers each service. */
import { eq } from "drizzle-orm";
import { changedColumns, hasChanges, withChanges } from "../../../lib/forms/formChanges";
import { gymServicePractitioners, gymServices } from "../../../lib/db";
import { isAdminRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import { SERVICE_FIELDS, validateService, type ServiceChanges, type ServiceInput } from "./serviceRules";
import { throwFirstValidationError } from "../validationErrors";
import { afterLocalWrite, type ServicesActionContext, type ServicesWriteDeps } from "../servicesWriteDeps";

function requireAdmin(context: ServicesActionContext): void {
  if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
}

function trimmedOrNull(text: string | null | undefined): string | null {
  return text?.trim() ? text.trim() : null;
}

const SERVICE_COLUMNS = {
  name: (value: string) => ({ name: value.trim() }),
  description: (value: string | null) => ({ description: trimmedOrNull(value) }),
  kind: (value: ServiceInput["kind"]) => ({ kind: value }),
  durationMin: (value: number) => ({ durationMin: value }),
  price: (value: number) => ({ price: value }),
  capacity: (value: number) => ({ capacity: value }),
  color: (value: string | null) => ({ color: value }),
};

/** A new service; an input naming a service the snapshot holds updates every field it gives. */
export async function saveService(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  input: ServiceInput,
): Promise<string> {
  requireAdmin(context);
  const { id: givenId, ...fields } = input;
  if (givenId && context.snapshot.services.some((s) => s.id === givenId)) {
    await updateService(context, deps, givenId, fields);
    return givenId;
  }
  throwFirstValidationError(validateService(input), SERVICE_FIELDS);
  const id = givenId ?? deps.newId();
  const now = new Date(deps.now());
  const values = {
    gymId: context.gymId,
    name: input.name.trim(),
    description: trimmedOrNull(input.description),
    kind: input.kind,
    durationMin: input.durationMin,
    price: input.price,
    // A service keeps the currency it was created with, whatever the gym's currency later becomes.
    currency: context.snapshot.currency,
    capacity: input.kind === "individual" ? 1 : input.capacity,
    color: input.color,
    active: true,
    createdAt: now,
    updatedAt: now,
    pendingSync: true,
  };
  await deps.db
    .insert(gymServices)
    .values({ id, ...values })
    .onConflictDoUpdate({ target: gymServices.id, set: values });
  await afterLocalWrite(deps, "gym_services", id);
  return id;
}

/** Writes only the given fields, checked as the row will stand with them; nothing when none are given. */
export async function updateService(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  serviceId: string,
  changes: ServiceChanges,
): Promise<void> {
  requireAdmin(context);
  if (!context.snapshot.services.some((s) => s.id === serviceId)) throw new ServiceError("SERVICE_NOT_FOUND");
  if (!hasChanges(changes)) return;
  // The row as the mirror holds it now, which may carry another device's change since the form opened.
  const current = await deps.db.select().from(gymServices).where(eq(gymServices.id, serviceId)).get();
  if (!current) throw new ServiceError("SERVICE_NOT_FOUND");
  const stored: ServiceInput = {
    name: current.name,
    description: current.description,
    kind: current.kind === "group" ? "group" : "individual",
    durationMin: current.durationMin,
    price: current.price,
    capacity: current.capacity,
    color: current.color,
  };
  throwFirstValidationError(validateService(withChanges(stored, changes)), SERVICE_FIELDS);
  await deps.db
    .update(gymServices)
    .set({ ...changedColumns(changes, SERVICE_COLUMNS), updatedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gymServices.id, serviceId));
  await afterLocalWrite(deps, "gym_services", serviceId);
}

export async function setServiceActive(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  serviceId: string,
  active: boolean,
): Promise<void> {
  requireAdmin(context);
  if (!context.snapshot.services.some((s) => s.id === serviceId)) throw new ServiceError("SERVICE_NOT_FOUND");
  await deps.db
    .update(gymServices)
    .set({ active, updatedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gymServices.id, serviceId));
  await afterLocalWrite(deps, "gym_services", serviceId);
}

export async function assignPractitioner(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  serviceId: string,
  practitionerId: string,
): Promise<void> {
  requireAdmin(context);
  const assigned = context.snapshot.assignments.some(
    (a) => a.serviceId === serviceId && a.practitionerId === practitionerId,
  );
  if (assigned) return;
  const id = deps.newId();
  await deps.db.insert(gymServicePractitioners).values({
    id,
    gymId: context.gymId,
    serviceId,
    practitionerId,
    createdAt: new Date(deps.now()),
    pendingSync: true,
  });
  await afterLocalWrite(deps, "gym_service_practitioners", id);
}

export async function unassignPractitioner(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  assignmentId: string,
): Promise<void> {
  requireAdmin(context);
  await deps.db
    .update(gymServicePractitioners)
    .set({ deletedAt: new Date(deps.now()), pendingSync: true })
    .where(eq(gymServicePractitioners.id, assignmentId));
  await afterLocalWrite(deps, "gym_service_practitioners", assignmentId);
}
