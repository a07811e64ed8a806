/** The service dialog's fields: how they are filled, read into a service, and saved with the ticked practitioners. */
import { parseDecimal } from "./parseDecimal";
import type { ServiceInput, ServiceKind } from "./serviceRules";
import type { GymService, ServicesSnapshot } from "./servicesModel";

export interface ServiceDraft {
  name: string;
  description: string;
  kind: ServiceKind;
  durationText: string;
  priceText: string;
  capacityText: string;
  color: string | null;
  ticked: ReadonlySet<string>;
}

const NOT_DIGIT = /\D/g;
const NOT_DECIMAL_CHARACTER = /[^0-9.,]/g;

export function keepDigits(text: string): string {
  return text.replace(NOT_DIGIT, "");
}

/** What the price input keeps as typed: digits and the two decimal separators. */
export function keepDecimalCharacters(text: string): string {
  return text.replace(NOT_DECIMAL_CHARACTER, "");
}

export function draftFromService(service: GymService | undefined, snapshot: ServicesSnapshot): ServiceDraft {
  const ticked = new Set(
    service ? snapshot.assignments.filter((a) => a.serviceId === service.id).map((a) => a.practitionerId) : [],
  );
  if (!service) {
    return {
      name: "",
      description: "",
      kind: "individual",
      durationText: "45",
      priceText: "0",
      capacityText: "1",
      color: null,
      ticked,
    };
  }
  return {
    name: service.name,
    description: service.description ?? "",
    kind: service.kind === "group" ? "group" : "individual",
    durationText: String(service.durationMin),
    priceText: String(service.price),
    capacityText: String(service.capacity),
    color: service.color,
    ticked,
  };
}

export function serviceInputFromDraft(draft: ServiceDraft, id: string | undefined): ServiceInput {
  return {
    ...(id ? { id } : {}),
    name: draft.name,
    description: draft.description.trim() === "" ? null : draft.description,
    kind: draft.kind,
    durationMin: draft.durationText === "" ? Number.NaN : Number(draft.durationText),
    // An unreadable price must fail validation rather than save as zero.
    price: parseDecimal(draft.priceText) ?? Number.NaN,
    capacity: draft.kind === "individual" ? 1 : draft.capacityText === "" ? Number.NaN : Number(draft.capacityText),
    color: draft.color,
  };
}

export interface ServiceDialogActions {
  saveService(input: ServiceInput): Promise<string>;
  assignPractitioner(serviceId: string, practitionerId: string): Promise<void>;
  unassignPractitioner(assignmentId: string): Promise<void>;
}

/**
 * Saves the service, then brings its assignments in line with the ticks, judged against the snapshot
 * as it was when Save was pressed. `onSaved` hears the id at once, so a retry updates the same service.
 */
export async function saveServiceWithPractitioners(
  actions: ServiceDialogActions,
  snapshotAtSave: ServicesSnapshot,
  input: ServiceInput,
  ticked: ReadonlySet<string>,
  onSaved: (id: string) => void,
): Promise<void> {
  const serviceId = await actions.saveService(input);
  onSaved(serviceId);
  const current = snapshotAtSave.assignments.filter((a) => a.serviceId === serviceId);
  const assigned = new Set(current.map((a) => a.practitionerId));
  for (const practitionerId of ticked) {
    if (!assigned.has(practitionerId)) await actions.assignPractitioner(serviceId, practitionerId);
  }
  for (const assignment of current) {
    if (!ticked.has(assignment.practitionerId)) await actions.unassignPractitioner(assignment.id);
  }
}
