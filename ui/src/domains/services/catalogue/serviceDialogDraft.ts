/** The service dialog's fields: how they are filled, read into a service, and saved with the ticked practitioners. */
import { amountInputText, type AmountRefusal } from "../../../lib/money/parseAmount";
import { readPrice } from "../readPrice";
import { changedFields, hasChanges } from "../../../lib/forms/formChanges";
import { typedWholeNumber } from "../../../lib/wholeNumber";
import type { ServiceChanges, ServiceInput, ServiceKind } from "./serviceRules";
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
  updateService(serviceId: string, changes: ServiceChanges): Promise<void>;
  assignPractitioner(serviceId: string, practitionerId: string): Promise<void>;
  unassignPractitioner(assignmentId: string): Promise<void>;
}

export interface ServiceDialogSave {
  /**
   * The service edited, or made by an earlier attempt of this dialog, with the values it held for the
   * dialog (as it opened, or as the dialog last saved them); null for a new service.
   */
  saved: { id: string; values: ServiceInput } | null;
  input: ServiceInput;
  /** The practitioners ticked when the dialog opened, and now. */
  openedTicks: ReadonlySet<string>;
  ticked: ReadonlySet<string>;
}

/**
 * Saves what the dialog's user changed, then assigns and unassigns only the practitioners they ticked or
 * unticked, judged against the snapshot as it was when Save was pressed: a change another device made
 * meanwhile to a field or a tick left alone here stands. `onSaved` hears the id and the values at once,
 * so a retry updates the same service with only what changed since.
 */
export async function saveServiceWithPractitioners(
  actions: ServiceDialogActions,
  snapshotAtSave: ServicesSnapshot,
  save: ServiceDialogSave,
  onSaved: (id: string, values: ServiceInput) => void,
): Promise<void> {
  let serviceId: string;
  if (save.saved) {
    serviceId = save.saved.id;
    const changes = changedFields(save.saved.values, save.input);
    if (hasChanges(changes)) await actions.updateService(serviceId, changes);
  } else {
    serviceId = await actions.saveService(save.input);
  }
  onSaved(serviceId, save.input);
  const current = snapshotAtSave.assignments.filter((a) => a.serviceId === serviceId);
  const assigned = new Set(current.map((a) => a.practitionerId));
  for (const practitionerId of save.ticked) {
    if (!save.openedTicks.has(practitionerId) && !assigned.has(practitionerId)) {
      await actions.assignPractitioner(serviceId, practitionerId);
    }
  }
  for (const assignment of current) {
    const unticked = save.openedTicks.has(assignment.practitionerId) && !save.ticked.has(assignment.practitionerId);
    if (unticked) await actions.unassignPractitioner(assignment.id);
  }
}
