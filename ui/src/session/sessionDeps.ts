import type { BackendClient } from "../backend/backendClient";
import type { LocalOwnerStore } from "./localOwnershipGate";
import type { DomainStoreName } from "./resetDomainStores";

/** What the session store drives: the backend, the local database, the sync engine and the other stores. */
export interface SessionDeps {
  backend: BackendClient;
  initializeDatabase(): Promise<unknown>;
  owner: LocalOwnerStore;
  sync: {
    initialize(): unknown;
    stop(): unknown;
    sync(): Promise<unknown>;
    syncIfConnected(): Promise<unknown>;
    clearFailures(): void;
  };
  inbox: {
    resetInbox(): void;
    wipeInbox(): Promise<void>;
  };
  resetDomainStores(): void;
  resetDomainStore(name: DomainStoreName): void;
  /** Lets the sign-out flush push deletions still inside their undo window. */
  releaseHeldTombstones(): Promise<void>;
  toUserMessage(error: unknown): string;
  /** Runs work after the auth library's callback has returned. */
  defer(work: () => void): void;
  flushMs?: number;
}
