/** The order the catalogue lists services in: active ones first, then by name. */
import type { GymService } from "../servicesModel";

export function catalogueOrder(services: readonly GymService[], locale?: string): GymService[] {
  return [...services].sort(
    (a, b) => Number(b.active) - Number(a.active) || a.name.localeCompare(b.name, locale),
  );
}
