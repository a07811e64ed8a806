/** Writes of the service catalogue and of who delivers each service. */
import { eq } from "drizzle-orm";
import { gymServicePractitioners, gymServices } from "../../../lib/db";
import { isAdminRole } from "../../../lib/rolePolicy";
import { ServiceError } from "../../../lib/serviceErrors";
import { SERVICE_FIELDS, validateService, type ServiceInput } from "./serviceRules";
import { throwFirstValidationError } from "../validationErrors";
import { afterLocalWrite, type ServicesActionContext, type ServicesWriteDeps } from "../servicesWriteDeps";

function requireAdmin(context: ServicesActionContext): void {
  if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
}

export async function saveService(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  input: ServiceInput,
): Promise<string> {
  requireAdmin(context);
  throwFirstValidationError(validateService(input), SERVICE_FIELDS);
  const existing = input.id ? context.snapshot.services.find((s) => s.id === input.id) : undefined;
  const id = input.id ?? deps.newId();
  const now = new Date(deps.now());
  const description = input.description?.trim() ? input.description.trim() : null;
  const values = {
    gymId: context.gymId,
    name: input.name.trim(),
    description,
    kind: input.kind,
    durationMin: input.durationMin,
    price: input.price,
    // A service keeps the currency it was created with, whatever the gym's currency later becomes.
    currency: existing?.currency ?? context.snapshot.currency,
    capacity: input.kind === "individual" ? 1 : input.capacity,
    color: input.color,
    active: existing?.active ?? true,
    createdAt: existing?.createdAt ?? now,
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
