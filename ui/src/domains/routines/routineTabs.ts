/** Which list tab each routine belongs to, so every routine a trainer made is reachable from one of them. */
import type { Routine } from "./routineModel";

export const ROUTINE_TABS = ["templates", "assigned", "backlog"] as const;
export type RoutineTab = (typeof ROUTINE_TABS)[number];

export function routinesOfTab(tab: RoutineTab, templates: readonly Routine[], personal: readonly Routine[]): Routine[] {
  if (tab === "templates") return [...templates];
  return personal.filter((r) => (tab === "assigned" ? r.clientId !== null : r.clientId === null));
}
