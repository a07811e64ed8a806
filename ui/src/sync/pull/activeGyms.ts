/** The gyms the pull is narrowed to; empty means every gym where the user is active staff. */
export const activeGymSet = new Set<string>();

export function replaceActiveGyms(gymIds: readonly string[]): void {
  activeGymSet.clear();
  for (const id of gymIds) activeGymSet.add(id);
}
