/** The service dialog's fields: how they are filled, read into a service, and saved with the ticked practitioners. */
import { amountInputText, type AmountRefusal } from "../../../lib/money/parseAmount";
import { readPrice } from "../readPrice";
import { typedWholeNumber } from "../../../lib/wholeNumber";
import type { ServiceInput, ServiceKind } from "./serviceRules";
import type { GymService, ServicesSnapshot } from "../servicesModel";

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
    priceText: amountInputText(service.price),
    capacityText: String(service.capacity),
    color: service.color,
    ticked,
  };
}

export interface ServiceDraftReading {
  /** Unreadable numbers are not-a-number here, so validation refuses them rather than saving something else. */
  input: ServiceInput;
  /** Why the typed price is not one, shown under the price instead of the range message. */
  priceRefusal: AmountRefusal | null;
}

/** `storedPrice` is the edited service's price, which the untouched pre-filled price text stands for. */
export function serviceInputFromDraft(draft: ServiceDraft, id: string | undefined, storedPrice?: number): ServiceDraftReading {
  const price = readPrice(draft.priceText, storedPrice);
  return {
    input: {
      ...(id ? { id } : {}),
      name: draft.name,
      description: draft.description.trim() === "" ? null : draft.description,
      kind: draft.kind,
      durationMin: typedWholeNumber(draft.durationText),
      price: price.ok ? price.value : Number.NaN,
      capacity: draft.kind === "individual" ? 1 : typedWholeNumber(draft.capacityText),
      color: draft.color,
    },
    priceRefusal: price.ok ? null : price.refusal,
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
