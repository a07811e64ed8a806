/** What every part of the engine shares: the backend, the local bookkeeping, hooks, log and clock. */
import type { SupabaseClient } from "@supabase/supabase-js";
import type { LocalStoreAdapter, SyncHooks, SyncLogger } from "../syncEngineTypes";

export interface EngineContext {
  readonly supabase: SupabaseClient;
  readonly store: LocalStoreAdapter;
  readonly logger: SyncLogger;
  /** "[<label>]", at the head of every log line. */
  readonly prefix: string;
  readonly now: () => number;
  /** Calls a hook; a throwing hook is logged and cannot leave a cycle half-finished. */
  hook<K extends keyof SyncHooks>(name: K, ...args: Parameters<NonNullable<SyncHooks[K]>>): void;
}

export function hookCaller(hooks: SyncHooks, logger: SyncLogger, prefix: string): EngineContext["hook"] {
  return (name, ...args) => {
    const fn = hooks[name] as ((...a: unknown[]) => void) | undefined;
    if (!fn) return;
    try {
      fn.apply(hooks, args);
    } catch (error) {
      logger.error(`${prefix} hook ${name} threw`, error);
    }
  };
}
