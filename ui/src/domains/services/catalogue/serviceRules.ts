/** What makes a service valid, and the colours the service dialog offers. */
import type { ValidationErrors } from "../validationErrors";

export const SERVICE_COLOR_SWATCHES = ["#397FED", "#15A97D", "#EF9D10", "#D9534F", "#8E5BD9", "#0F235A"] as const;

export const SERVICE_NAME_MAX = 120;
export const SERVICE_DESCRIPTION_MAX = 2000;
export const MAX_SERVICE_PRICE = 1_000_000_000;

export type ServiceKind = "individual" | "group";

export const SERVICE_FIELDS = ["name", "durationMin", "price", "capacity"] as const;
export type ServiceField = (typeof SERVICE_FIELDS)[number];

export interface ServiceInput {
  id?: string;
  name: string;
  description: string | null;
  kind: ServiceKind;
  durationMin: number;
  price: number;
  capacity: number;
  color: string | null;
}

/** The fields of a service an edit changed. */
export type ServiceChanges = Partial<Omit<ServiceInput, "id">>;

function wholeBetween(value: number, min: number, max: number): boolean {
  return Number.isInteger(value) && value >= min && value <= max;
}

export function validateService(
  input: Pick<ServiceInput, "name" | "durationMin" | "price" | "kind" | "capacity">,
): ValidationErrors<ServiceField> {
  const errors: ValidationErrors<ServiceField> = {};
  const name = input.name.trim();
  if (name === "") errors.name = "services.validation.nameRequired";
  else if (name.length > SERVICE_NAME_MAX) errors.name = "services.validation.nameTooLong";
  if (!wholeBetween(input.durationMin, 5, 480)) errors.durationMin = "services.validation.durationRange";
  if (!Number.isFinite(input.price) || input.price < 0 || input.price > MAX_SERVICE_PRICE) {
    errors.price = "services.validation.priceRange";
  }
  if (input.kind === "individual") {
    if (input.capacity !== 1) errors.capacity = "services.validation.individualCapacity";
  } else if (!wholeBetween(input.capacity, 1, 500)) {
    errors.capacity = "services.validation.capacityRange";
  }
  return errors;
}
