/** The domain stores a new session must not inherit, in the order they are put back to their initial state. */
export const DOMAIN_STORES = [
  "gymStore",
  "clientStore",
  "staffStore",
  "inviteStore",
  "classStore",
  "financeStore",
  "routineStore",
  "servicesStore",
] as const;

export type DomainStoreName = (typeof DOMAIN_STORES)[number];

// Each store registers its own reset, so the session code need not import (and depend on) every store.
const resets = new Map<DomainStoreName, () => void>();

export function registerDomainStoreReset(name: DomainStoreName, reset: () => void): void {
  resets.set(name, reset);
}

export function resetDomainStore(name: DomainStoreName): void {
  try {
    resets.get(name)?.();
  } catch (error) {
    console.error(`[auth] could not reset ${name}:`, error);
  }
}

export function resetDomainStores(): void {
  for (const name of DOMAIN_STORES) resetDomainStore(name);
}
